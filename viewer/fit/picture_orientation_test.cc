/*
 * Holds the orientation functions to pictures written out by hand. Each case sizes the upright
 * plane with turned_size, scatters the stored rows into it with place_stored_row and reads it back
 * as text, so size and placement are tested together. The two predicates are checked against
 * ranges of the EXIF value.
 */
#include "viewer/fit/picture_orientation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The stored picture, three across and two down:
//   a b c
//   d e f
// turned upright by each EXIF orientation, rows separated by '/'.
TEST(PictureOrientation, TheEightTurnsOfASmallPicture) {
  const struct {
    int value;
    const char* upright;
  } cases[] = {
      {1, "abc/def"}, {2, "cba/fed"},    {3, "fed/cba"},    {4, "def/abc"},
      {5, "ad/be/cf"}, {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"},
  };
  const PictureSize stored{3, 2};
  const char rows[2][4] = {"abc", "def"};
  for (const auto& c : cases) {
    const Orientation o = orientation_of(c.value);
    const PictureSize upright = turned_size(stored, o);
    // A dot left in the result marks a position that no stored sample reached.
    std::string plane(static_cast<size_t>(upright.width * upright.height), '.');
    for (int32_t y = 0; y < stored.height; ++y) {
      const RowPlacement p = place_stored_row(o, upright, y);
      // For value 6 the plane is 2 by 3: row 0 lands on 1, 3 and 5 (first 1, step 2), row 1 on 0,
      // 2 and 4.
      for (int32_t x = 0; x < stored.width; ++x) plane[p.first + x * p.step] = rows[y][x];
    }
    std::string shown;
    for (int32_t v = 0; v < upright.height; ++v)
      shown += (v ? "/" : "") + plane.substr(static_cast<size_t>(v * upright.width), upright.width);
    EXPECT_EQ(shown, c.upright) << "orientation " << c.value;
    EXPECT_EQ(swaps_sides(o), c.value >= 5) << c.value;
    EXPECT_EQ(keeps_row_order(o), c.value <= 2) << c.value;
  }
}

TEST(PictureOrientation, ValuesOutsideTheEightStandUpright) {
  for (const int value : {0, 9, -1, 65535}) EXPECT_EQ(orientation_of(value), Orientation::upright);
}

}  // namespace
