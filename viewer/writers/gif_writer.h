// GIF output (-G): one GIF87a image with a global colour table and
// LZW-compressed pixel data in 255-byte sub-blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/error_reporter.h"
#include "viewer/core/decode_context.h"

// Refuses anything but grayscale or RGB output; RGB output is mapped to at
// most 256 colours, since a GIF holds colour indexes only.
void select_gif_writer(DecodeContext& ctx);

// The LZW compressor and its sub-block packing. The writer drives one of
// these; the unit tests and the bench harness drive their own.
struct LzwCompressor {
  // Slots of the string table: a power of two, four times the most strings
  // (4096 codes), so that a probe rarely passes a second slot.
  static constexpr int table_bits = 14;
  static constexpr uint32_t table_size = uint32_t{1} << table_bits;

  std::FILE* out = nullptr;
  // A write that fails ends the run through errors, or with none (the
  // compressor on a thread of its own) is noted in write_failed.
  ErrorReporter* errors = nullptr;
  bool write_failed = false;

  uint16_t start_width = 0;  // minimum code size + 1
  uint16_t code_width = 0;
  uint16_t width_limit = 0;  // 4096 at 12 bits, so next_code never passes it
  uint16_t clear_code = 0;
  uint16_t end_code = 0;
  uint16_t next_code = 0;
  uint16_t prefix_code = 0;
  bool have_prefix = false;

  uint32_t bit_buffer = 0;  // least significant bit first
  uint16_t bit_count = 0;
  // Length byte, then up to 255 data bytes, and room for the byte that a
  // code may spill past a full block before it is flushed.
  uint8_t block[258] = {};
  uint16_t block_length = 0;

  // The string table, open addressing with linear probing: a used slot
  // holds the string's prefix code (bits 8-19) and last byte (bits 0-7)
  // and its own code (bits 20-31); 0 marks an empty slot (no string's
  // code is 0). Where a string sits changes nothing in the output: the
  // codes are given in the order strings are added.
  std::vector<uint32_t> slots;
  // The strings of two bytes, by first byte and second: their code, or 0.
  // Every string the compressor starts from is a single byte, so a third
  // of its lookups land here, one load with nothing to compare.
  std::vector<uint16_t> pairs;
  // Where the strings since the last clear sit (pairs marked with bit 31),
  // so that a clear empties those alone.
  std::vector<uint32_t> filled;
};

// Allocates the string table and sets where the sub-blocks go.
void lzw_open(LzwCompressor& lzw, std::FILE* out, ErrorReporter& errors);
// Releases the string table.
void lzw_close(LzwCompressor& lzw);

// Starts the data of one image with codes start_width bits wide (minimum
// code size + 1); emits the first clear code.
void lzw_start(LzwCompressor& lzw, int start_width);
void lzw_pixel(LzwCompressor& lzw, uint8_t b);
// The pixels of one row, left to right, as lzw_pixel takes them.
void lzw_pixels(LzwCompressor& lzw, const uint8_t* pixels, int32_t count);
// The last string, the end code, the last bits and the last sub-block.
void lzw_finish(LzwCompressor& lzw);
