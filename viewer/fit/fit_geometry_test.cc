/*
 * Checks the size arithmetic of a fitted picture without decoding anything. A table pins
 * fitted_size for both pixel shapes, and a sweep over many sizes then holds it to its general
 * rules: inside the screen, never enlarged, shape kept. The scaled decoding is tested apart, with
 * targets written out in its table, so an error in fitted_size does not show there.
 */
#include "viewer/fit/fit_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FittedSize, ThePicturesOnBothMonitors) {
  struct Case {
    PictureSize picture;
    PictureSize square;  // PC98_ASPECT=1:1
    PictureSize tall;    // PC98_ASPECT=4:3
  } cases[] = {
      {{4000, 3000}, {533, 400}, {640, 400}},
      {{3000, 4000}, {300, 400}, {360, 400}},
      {{4000, 1000}, {640, 160}, {640, 133}},
      {{320, 200}, {320, 200}, {320, 200}},  // inside: stays, on either monitor
      {{640, 400}, {640, 400}, {640, 400}},
      {{640, 480}, {533, 400}, {640, 400}},
      {{641, 400}, {640, 399}, {640, 333}},  // 399.38 and 332.81 rounded
      {{1280, 800}, {640, 400}, {640, 333}},
      {{600, 450}, {533, 400}, {600, 375}},  // 4:3: 640 across would enlarge it
      {{500, 480}, {417, 400}, {500, 400}},
      {{65500, 64}, {640, 1}, {640, 1}},     // 0.63 and 0.52 rows: at least one
      {{1, 5000}, {1, 400}, {1, 400}},
      {{65535, 65535}, {400, 400}, {480, 400}},
  };
  // In the 641x400 case the width limits both monitors, with a factor of 640/641. Square pixels
  // give 400 * 640/641 = 399.38 rows, so 399; tall ones take 5/6 of that, 332.81, so 333.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height);
    const PictureSize square = fitted_size(c.picture, square_pixels);
    const PictureSize tall = fitted_size(c.picture, tall_pixels);
    EXPECT_EQ(square.width, c.square.width);
    EXPECT_EQ(square.height, c.square.height);
    EXPECT_EQ(tall.width, c.tall.width);
    EXPECT_EQ(tall.height, c.tall.height);
  }
}

TEST(FittedSize, KeepsTheShapeWithinAPixelAndNeverEnlarges) {
  for (const PixelShape shape : {square_pixels, tall_pixels}) {
    for (int32_t w = 1; w <= 3000; w += 37) {
      for (int32_t h = 1; h <= 3000; h += 41) {
        const PictureSize f = fitted_size({w, h}, shape);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " -> " << f.width << "x" << f.height);
        ASSERT_LE(f.width, 640);
        ASSERT_LE(f.height, 400);
        ASSERT_LE(f.width, w);
        ASSERT_LE(f.height, h);
        // A picture inside the screen is returned as it is even for tall pixels, where its shape
        // would ask for 5/6 of the rows, so the shape check below does not apply to it.
        if (w <= 640 && h <= 400) continue;
        // One side follows from the other to within half a pixel of the
        // picture's shape, unless it is held at one pixel.
        const double across = static_cast<double>(f.height) * shape.height * w / (static_cast<double>(h) * shape.width);
        const double down = static_cast<double>(f.width) * h * shape.width / (static_cast<double>(w) * shape.height);
        // Either side may be the rounded one, so one match is enough. 4000x30 in square pixels
        // becomes 640x5: down is 4.8, only 0.2 off, while across is 666.7, far from 640. The 1e-9
        // leaves room for floating-point error at an exact half.
        const bool kept = std::abs(down - f.height) <= 0.5 + 1e-9 ||
                          std::abs(across - f.width) <= 0.5 + 1e-9;
        ASSERT_TRUE(kept || f.width == 1 || f.height == 1);
      }
    }
  }
}

TEST(DecodingEighths, SmallestScaleStillTwiceTheTarget) {
  struct Case {
    PictureSize picture, target;
    int16_t eighths;
  } cases[] = {
      {{4000, 3000}, {533, 400}, 3},  // 1500x1125; 2/8 gives 1000x750
      {{4000, 3000}, {640, 400}, 3},  // 1500 >= 1280
      {{3000, 4000}, {300, 400}, 2},  // 750x1000; 1/8 gives 375x500
      {{1280, 800}, {640, 400}, 8},   // already twice: no scaled decoding
      {{1000, 800}, {533, 400}, 8},
      {{32000, 24000}, {533, 400}, 1},
      {{4001, 3001}, {533, 400}, 3},
      {{4264, 3200}, {533, 400}, 2},  // 1066x800, exactly twice
      {{320, 200}, {320, 200}, 8},
  };
  // 8 is also the answer when full size falls short of twice the target, as with 1000 across
  // against 1066. The 4264x3200 case holds the comparison to "at least": 2/8 gives just 1066x800
  // and must be accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height);
    EXPECT_EQ(decoding_eighths(c.picture, c.target), c.eighths);
  }
}

}  // namespace
