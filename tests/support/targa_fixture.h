// Hand-made Targa files for the reader's tests: the 18-byte header with
// every field settable, the identification field, the colour map and the
// pixel data, plain or as run-length packets.
#pragma once

#include <cstdint>
#include <string>

struct TargaFixture {
  std::string id{};  // its length is the header's first byte
  uint8_t map_type = 0;
  uint8_t image_type = 2;
  uint16_t first_index = 0;
  uint16_t map_length = 0;
  uint8_t map_entry_bits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixel_bits = 24;
  uint8_t descriptor = 0x20;  // top row first
  std::string map{};   // the entries as stored (B, G, R for 24 bits)
  std::string pixels{};  // as stored: plain bytes or packets
};

std::string targa_bytes(const TargaFixture& targa);

// Plain pixel bytes as run-length packets: runs of two or more equal pixels
// become repeat packets, the rest literal ones, at most 128 pixels each,
// running on across row ends.
std::string targa_packets(const std::string& plain, int pixel_bytes);
