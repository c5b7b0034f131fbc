// Every form of the palette mapping this processor runs gives the plain
// form's planes, at every width around its steps, and writes nothing past
// the row.
#include "readers/palette_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(PaletteRows, EveryFormGivesThePlainFormsPlanes) {
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = (i * 2654435761u) & 0xFFFFFF;
  const std::vector<PaletteRows> forms = palette_rows_forms();
  ASSERT_EQ(forms.back(), palette_rows_scalar);
  for (int32_t width : {1, 7, 8, 9, 63, 64, 65, 127, 128, 200, 3840}) {
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) indexes[x] = static_cast<uint8_t>(x * 37 + x / 5);
    indexes[0] = 255;
    std::vector<uint8_t> expected[3], got[3];
    uint8_t* expected_rows[3];
    for (int c = 0; c < 3; ++c) {
      expected[c].assign(static_cast<size_t>(width), 0);
      expected_rows[c] = expected[c].data();
    }
    palette_rows_scalar(palette, indexes.data(), expected_rows, width);
    for (size_t f = 0; f < forms.size(); ++f) {
      SCOPED_TRACE(testing::Message() << "form " << f << ", width " << width);
      uint8_t* got_rows[3];
      for (int c = 0; c < 3; ++c) {
        got[c].assign(static_cast<size_t>(width) + 64, 0xA5);  // past the row: left alone
        got_rows[c] = got[c].data();
      }
      forms[f](palette, indexes.data(), got_rows, width);
      for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::equal(expected[c].begin(), expected[c].end(), got[c].begin())) << c;
        for (size_t x = static_cast<size_t>(width); x < got[c].size(); ++x)
          ASSERT_EQ(got[c][x], 0xA5) << c;
      }
    }
  }
}

}  // namespace
