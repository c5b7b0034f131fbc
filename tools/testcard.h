// A generated test card and the small image-file helpers that the demo, the
// tests and the benchmarks share: JPEG writing through libjpeg, and PNM
// reading and writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved 8-bit samples, top row first.
struct Image {
  int width = 0;
  int height = 0;
  int components = 3;  // 1 gray, 3 RGB, 4 CMYK
  std::vector<uint8_t> pixels;

  uint8_t* at(int x, int y) {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * components;
  }
  const uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * components;
  }
};

// A picture with smooth gradients, colour bars, soft discs, fine detail and
// noise: enough of everything a photograph has to exercise a codec.
// components 1 gives its luminance, 4 a CMYK rendering.
Image make_test_card(int width, int height, int components = 3);

struct JpegOptions {
  int quality = 90;
  int h_sampling = 2;  // of the first component; the others are 1x1
  int v_sampling = 2;
  bool progressive = false;
  int restart_rows = 0;  // restart interval in MCU rows, 0 for none
  bool optimize = false;
  bool arithmetic = false;          // arithmetic coding in place of Huffman
  bool scan_per_component = false;  // sequential, one scan for each component
  std::vector<std::string> app1 = {};  // APP1 markers' bodies (EXIF, XMP), in order
};

// Writes image as a JPEG (gray, YCbCr or CMYK by its components).
bool write_jpeg(const std::string& path, const Image& image,
                const JpegOptions& options = {});

// P5/P6 with maxval 255.
bool write_pnm(const std::string& path, const Image& image);
// Reads P5/P6 with maxval 255; an empty image on failure.
Image read_pnm(const std::string& path);
Image parse_pnm(const std::string& bytes);

std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);
