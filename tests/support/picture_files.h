// Picture files of every format both programs read, made from one picture
// of known pixels, for the tests of pxv's input: by hand after each
// format's layout (PPM/PGM, Targa, GIF through its fixture, raw RGB with
// its header), by ImageMagick (PNG), and by the project's MAG encoder; and
// pxv's outputs read back into pixels, by independent decoders where there
// are any (Pillow for GIF, Targa and PNG) and by the project's MAG decoder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/testcard.h"

// A picture of at most 256 colours: a palette and an index a pixel.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::array<uint8_t, 3>> palette;  // R, G, B
  std::vector<uint8_t> indexes;                 // width x height, top row first

  Image rgb() const;
};

// colors different colours in bands, stripes and a scatter of single
// pixels; every gun a multiple of 17 with pc98_levels (the PC-9801's 4-bit
// levels), else spread over all 256 values.
IndexedPicture some_picture(int width, int height, int colors, bool pc98_levels);

// PPM (P6) or PGM (P5) by the image's components; text (P3, P2) with text.
std::string pnm_bytes(const Image& image, bool text = false);
// Targa of the image: type 2 (3 for gray), or 10 (11) as run-length
// packets; bottom-up files store the last row first.
std::string targa_of(const Image& image, bool bottom_up, bool run_length);
std::string gif_of(const IndexedPicture& picture, bool interlaced = false);
// 16 or 256 colours; the picture's palette holds at most that many.
std::string mag_of(const IndexedPicture& picture, int colors, bool lines_200 = false);
// Q0 data and the text of its header (".fal" or ".ipr").
std::string q0_of(const Image& image);
std::string fal_header_of(int width, int height);
std::string ipr_header_of(int width, int height);
// A PNG of the image by ImageMagick, interlaced (Adam7) or not; false when
// it could not be made.
bool write_png_with_imagemagick(const std::string& path, const Image& image, bool interlaced);

// What a file that pxv wrote holds, read back: kind "ppm", "targa", "gif",
// "png" (by Pillow, gray or RGB as gray says), "mag" (the project's
// decoder), "q0" (with width and height). Empty when it cannot be read.
Image read_back(const std::string& path, const std::string& kind, bool gray = false, int width = 0,
                int height = 0);

// The different colours of an image.
size_t color_count(const Image& image);
