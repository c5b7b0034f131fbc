// Hand-made GIF files for the reader's tests. The encoder here is a plain
// textbook LZW coder with the knobs that decoders trip on made explicit:
// minimum code size, when clear codes are sent, whether the end code is
// sent, the sub-block length, and the blocks around the image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/testcard.h"

using GifColor = std::array<uint8_t, 3>;

struct LzwOptions {
  int code_size = 8;         // LZW minimum code size
  int clear_every = 0;       // a clear code after this many codes; 0: never
  bool clear_when_full = true;  // else the table stays full, 12-bit codes
  bool end_code = true;      // false: the data just stop
};

// The LZW codes of indexes, packed least significant bit first.
std::string lzw_encode(const std::vector<int>& indexes, const LzwOptions& options);

// Codes given with their widths, packed as GIF packs them; for streams no
// sound coder writes.
std::string pack_codes(const std::vector<std::pair<int, int>>& codes_and_widths);

// data as sub-blocks of at most block_length bytes, then the empty one.
std::string sub_blocks(const std::string& data, int block_length = 255);

struct GifFixture {
  std::string version = "89a";
  uint8_t aspect = 0;
  std::vector<GifColor> global_map;  // none when empty; 2, 4, ... 256 entries
  std::string before_image;          // extension blocks, stray bytes
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<GifColor> local_map;
  std::vector<int> indexes;  // in the order the file stores them
  LzwOptions lzw;
  int block_length = 255;
  std::string data;  // the packed codes when not empty, else lzw_encode's
  std::string after_image = ";";
};

std::string gif_bytes(const GifFixture& gif);

// An extension block: '!', the label, the data as sub-blocks.
std::string gif_extension(uint8_t label, const std::string& data);

// Display rows of an interlaced image in the order the file stores them.
std::vector<int> interlaced_order(int height);

// The RGB image that indexes (display order) give through map; indexes the
// map does not hold are black.
Image gif_expected_image(int width, int height, const std::vector<int>& indexes,
                         const std::vector<GifColor>& map);
