// Hand-made MAG files for the decoder's tests and the fuzz seeds: every
// field of the header and the layout of the three streams set by hand, and
// pictures planned as the action byte of every unit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MagFixture {
  int colors = 16;           // 16 or 256: the screen mode's bit 7
  uint8_t mode_bits = 0;     // more screen-mode bits (0x01: 200 lines)
  uint16_t x0 = 0, y0 = 0, x1 = 7, y1 = 0;
  std::string comment = " hand-made";  // offset 30 up to the 0x1A
  std::vector<std::array<uint8_t, 3>> palette;  // R, G, B; missing entries 0
  std::string flag_a, flag_b, pixels;
  // Offsets from the header and sizes; -1 lays the streams out one after
  // the other in the usual order, each with its own size. Streams placed
  // by hand land at their offsets, the gaps filled with 0xEE.
  int64_t flag_a_offset = -1, flag_b_offset = -1, flag_b_size = -1;
  int64_t pixel_offset = -1, pixel_size = -1;
};

std::string mag_bytes(const MagFixture& mag);

// The streams of a picture given as the action byte of every unit, row by
// row (units * height of them), with literal words drawn from seed, and
// the stored rows they decode to: units * 4 bytes a row. A copy from
// outside the picture gives a zero word (a decoder must refuse it).
struct MagPlan {
  std::string flag_a, flag_b, pixels;
  std::vector<uint8_t> stored;
};
MagPlan plan_mag(int units, int height, const std::vector<uint8_t>& actions, uint32_t seed);

// The colour indexes of columns x0..x1 of the stored rows.
std::vector<uint8_t> mag_indexes(const std::vector<uint8_t>& stored, int colors, int x0, int x1,
                                 int height);
