// The picture's rows stretched for the PC-9801 monitor's taller pixels:
// each picture row gives 1.2 rows' worth of light, wherever it falls.
#include "platform/pc98/monitor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr size_t row_bytes = pc98::monitor_width * 3;

// Black but for one white row.
std::vector<uint8_t> one_white_row(int row) {
  std::vector<uint8_t> rgb(row_bytes * pc98::monitor_height, 0);
  std::fill_n(rgb.begin() + row * row_bytes, row_bytes, 255);
  return rgb;
}

}  // namespace

TEST(Monitor, StretchesRowsEvenlyInLight) {
  const pc98::LightMix mix(2.2);
  const auto plain = one_white_row(7);
  EXPECT_EQ(pc98::stretch_rows(plain, 400, mix), plain);
  for (int scale : {1, 2, 3}) {
    const int rows = pc98::monitor_tall_height * scale;
    // Five picture rows are six stretched ones (times the scale): each
    // place in that period in turn, and the last row.
    for (int white : {200, 201, 202, 203, 204, 399}) {
      SCOPED_TRACE(testing::Message() << rows << " rows, white row " << white);
      const std::vector<uint8_t> out = pc98::stretch_rows(one_white_row(white), rows, mix);
      ASSERT_EQ(out.size(), row_bytes * rows);
      double light = 0;
      int lit = 0;
      for (int j = 0; j < rows; ++j) {
        const uint8_t* row = &out[j * row_bytes];
        // Rows are uniform across, and lie where the white row is.
        ASSERT_EQ(std::count(row, row + row_bytes, row[0]), static_cast<long>(row_bytes));
        if (row[0] == 0) continue;
        ++lit;
        EXPECT_NEAR(j / 1.2 / scale, white, 1) << j;
        light += mix.light(row[0]) / mix.light(255);
      }
      // 1.2 rows of full light (times the scale), give or take the
      // rounding of two partly covered rows.
      EXPECT_NEAR(light, 1.2 * scale, 0.01);
      EXPECT_LE(lit, static_cast<int>(std::ceil(1.2 * scale)) + 1);
    }
  }
}

TEST(Monitor, StretchOfGammaOneBlendsValues) {
  // Row 200 covers stretched rows 240 (whole) and a fifth of 241.
  const std::vector<uint8_t> out = pc98::stretch_rows(one_white_row(200), 480, pc98::LightMix(1));
  EXPECT_EQ(out[240 * row_bytes], 255);
  EXPECT_EQ(out[241 * row_bytes], 51);
  EXPECT_EQ(out[239 * row_bytes], 0);
  EXPECT_EQ(out[242 * row_bytes], 0);
}
