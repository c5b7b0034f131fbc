// The line buffers of the graphics-screen displays as compose_line fills
// them from a row of colour indexes.
#include "viewer/display/graphics_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// Each pixel's index bit by bit, for rows that end inside a byte and
// rows of whole bytes, at the left edge and further in; everything beside
// the row left clear, whatever the buffers held before.
TEST(ComposeLine, EachIndexBitGoesToItsBuffer) {
  std::mt19937 rng(5);
  for (auto [first_byte, count] : {std::pair{0, 640}, std::pair{3, 11}, std::pair{34, 100},
                                    std::pair{79, 1}, std::pair{10, 0}}) {
    std::vector<uint8_t> indexes(static_cast<size_t>(count));
    for (uint8_t& v : indexes) v = static_cast<uint8_t>(rng());
    LineBuffers buffers;
    std::memset(&buffers, 0xA5, sizeof buffers);
    compose_line(buffers, static_cast<int16_t>(first_byte), indexes.data(),
                 static_cast<int16_t>(count));
    for (int k = 0; k < plane_count; ++k)
      for (int x = 0; x < 8 * plane_line_bytes; ++x) {
        const int i = x - 8 * first_byte;
        const int expected = i >= 0 && i < count ? indexes[i] >> k & 1 : 0;
        ASSERT_EQ(buffers.plane[k][x / 8] >> (7 - x % 8) & 1, expected)
            << "buffer " << k << " pixel " << x << " of " << count << " from byte " << first_byte;
      }
  }
}
