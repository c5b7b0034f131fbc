/*
 * Assembles MAG files from header fields and three streams, and plans pictures whose decoded form
 * is known. plan_mag turns one action byte per unit into the flag and pixel streams while working
 * out the rows they stand for. Those streams have the form mag_bytes stores, and mag_indexes cuts
 * the rows down to the visible columns as colour indexes.
 */
#include "tests/support/mag_fixture.h"

#include <algorithm>
#include <random>


namespace {

// The copy positions as the format's table gives them, written out here
// again so that a slip in the decoder's or encoder's table shows.
constexpr int kDx[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
// Both tables are indexed by an action nibble: 1 copies the word to the left, 15 the word 16 rows
// up. Entry 0 is not used for copying, as nibble 0 means a literal word.
constexpr int kDy[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

void put_le(std::string& out, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

}  // namespace

std::string mag_bytes(const MagFixture& mag) {
  std::string out = "MAKI02  PC98";
  out += "fixture           ";
  out += mag.comment;
  out += '\x1A';

  const int64_t palette_bytes = 3 * mag.colors;
  // Offsets count from the header, which starts after the 0x1A. With 16 colours flag A lands at 32
  // + 48 = 80 by default.
  const int64_t a_offset = mag.flag_a_offset >= 0 ? mag.flag_a_offset : 32 + palette_bytes;
  const int64_t b_offset = mag.flag_b_offset >= 0 ? mag.flag_b_offset
                                                  : a_offset + static_cast<int64_t>(mag.flag_a.size());
  // A size set by hand changes only the header's field; the stream is still stored at its full
  // length.
  const int64_t b_size = mag.flag_b_size >= 0 ? mag.flag_b_size : static_cast<int64_t>(mag.flag_b.size());
  const int64_t p_offset = mag.pixel_offset >= 0 ? mag.pixel_offset
                                                 : b_offset + static_cast<int64_t>(mag.flag_b.size());
  const int64_t p_size = mag.pixel_size >= 0 ? mag.pixel_size : static_cast<int64_t>(mag.pixels.size());

  std::string header(32 + palette_bytes, '\0');
  header[3] = static_cast<char>((mag.colors == 256 ? 0x80 : 0) | mag.mode_bits);
  put_le(header, 4, mag.x0, 2);
  put_le(header, 6, mag.y0, 2);
  put_le(header, 8, mag.x1, 2);
  put_le(header, 10, mag.y1, 2);
  put_le(header, 12, static_cast<uint64_t>(a_offset), 4);
  put_le(header, 16, static_cast<uint64_t>(b_offset), 4);
  put_le(header, 20, static_cast<uint64_t>(b_size), 4);
  put_le(header, 24, static_cast<uint64_t>(p_offset), 4);
  put_le(header, 28, static_cast<uint64_t>(p_size), 4);
  for (size_t i = 0; i < mag.palette.size() && i < static_cast<size_t>(mag.colors); ++i) {
    // The file keeps green first, then red, then blue.
    header[32 + 3 * i] = static_cast<char>(mag.palette[i][1]);
    header[32 + 3 * i + 1] = static_cast<char>(mag.palette[i][0]);
    header[32 + 3 * i + 2] = static_cast<char>(mag.palette[i][2]);
  }

  const std::pair<int64_t, const std::string*> streams[] = {
      {a_offset, &mag.flag_a}, {b_offset, &mag.flag_b}, {p_offset, &mag.pixels}};
  int64_t end = static_cast<int64_t>(header.size());
  for (const auto& [offset, bytes] : streams)
    if (!bytes->empty()) end = std::max(end, offset + static_cast<int64_t>(bytes->size()));
  // The body reaches to the end of the furthest stream, so no replacement lengthens it. Streams go
  // in after the header, in the order A, B, pixels; where offsets set by hand overlap, the later
  // one wins.
  std::string body(static_cast<size_t>(end), '\xEE');
  body.replace(0, header.size(), header);
  for (const auto& [offset, bytes] : streams)
    if (!bytes->empty()) body.replace(static_cast<size_t>(offset), bytes->size(), *bytes);
  return out + body;
}

MagPlan plan_mag(int units, int height, const std::vector<uint8_t>& actions, uint32_t seed) {
  std::mt19937 random(seed);
  MagPlan plan;
  const int row_bytes = 4 * units;
  plan.stored.assign(static_cast<size_t>(row_bytes) * height, 0);
  std::vector<uint8_t> above(units, 0);
  uint8_t bits = 0;
  int bit_count = 0;
  for (int y = 0; y < height; ++y) {
    for (int u = 0; u < units; ++u) {
      const uint8_t action = actions[static_cast<size_t>(y) * units + u];
      // A set bit says that the action differs from the unit above, and flag B then carries the
      // XOR of the two: 0x13 below 0x11 adds 0x02. The first row is compared with zeros.
      bits = static_cast<uint8_t>(bits << 1 | (action != above[u]));
      if (++bit_count == 8) {
        plan.flag_a += static_cast<char>(bits);
        bit_count = 0;
      }
      if (action != above[u]) plan.flag_b += static_cast<char>(action ^ above[u]);
      above[u] = action;
      // The high nibble serves the left word and must go first, because the right word may copy
      // the left one of the same unit.
      for (int half = 0; half < 2; ++half) {
        const int n = half == 0 ? action >> 4 : action & 15;
        const int word = 2 * u + half;
        uint8_t* out = &plan.stored[static_cast<size_t>(y) * row_bytes + 2 * word];
        if (n == 0) {
          out[0] = static_cast<uint8_t>(random());
          out[1] = static_cast<uint8_t>(random());
          plan.pixels += static_cast<char>(out[0]);
          plan.pixels += static_cast<char>(out[1]);
        } else if (word >= kDx[n] && y >= kDy[n]) {
          const uint8_t* in = &plan.stored[static_cast<size_t>(y - kDy[n]) * row_bytes +
                                           2 * (word - kDx[n])];
          out[0] = in[0];
          out[1] = in[1];
        }
      }
    }
  }
  // Flag bits fill a byte from the top, so a last group is moved up: four bits 1010 become 0xA0.
  if (bit_count > 0) plan.flag_a += static_cast<char>(bits << (8 - bit_count));
  return plan;
}

std::vector<uint8_t> mag_indexes(const std::vector<uint8_t>& stored, int colors, int x0, int x1,
                                 int height) {
  // A unit is four bytes in both modes: 4 pixels at 256 colours, 8 at 16. Stored rows begin at the
  // unit boundary at or before x0, so with 16 colours and columns 10..20 a row has two units, and
  // x = 10 gives p = 2, the high nibble of byte 1.
  const int unit = colors == 256 ? 4 : 8;
  const int row_bytes = 4 * (x1 / unit - x0 / unit + 1);
  std::vector<uint8_t> indexes;
  for (int y = 0; y < height; ++y)
    for (int x = x0; x <= x1; ++x) {
      const int p = x - x0 / unit * unit;
      const uint8_t* row = &stored[static_cast<size_t>(y) * row_bytes];
      indexes.push_back(colors == 256 ? row[p] : (p & 1) ? row[p / 2] & 15 : row[p / 2] >> 4);
    }
  return indexes;
}
