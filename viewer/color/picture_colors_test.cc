/*
 * Checks PictureColors by adding pixels, comparing the count and the fit, then turning the indexes
 * back into samples. One test runs small cases through a single add; the other fills the table to
 * its 256 colours over two adds and then goes one colour past.
 */
#include "viewer/color/picture_colors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  const char* name;
  int16_t components;
  int16_t limit;
  std::vector<uint8_t> pixels;
  bool fit;
  std::vector<uint8_t> indexes;  // when it fits
  // Colours kept, not colours met: one that finds the limit reached is left out, so gray 1, 2, 3
  // under a limit of 2 gives 2.
  int16_t count;
};

TEST(PictureColors, CountsUpToTheLimitAndIndexesInTheOrderMet) {
  const Case cases[] = {
      {"one gray", 1, 2, {7, 7, 7}, true, {0, 0, 0}, 1},
      {"gray levels", 1, 3, {9, 0, 9, 255, 0}, true, {0, 1, 0, 2, 1}, 3},
      {"one gray too many", 1, 2, {1, 2, 3}, false, {}, 2},
      {"colours", 3, 4, {1, 2, 3, 3, 2, 1, 1, 2, 3, 0, 0, 0}, true, {0, 1, 0, 2}, 3},
      // Colours that share a gray value or two samples are different.
      {"near colours", 3, 3, {5, 5, 5, 5, 5, 6, 6, 5, 5}, true, {0, 1, 2}, 3},
      {"colour past the limit", 3, 2, {0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0}, false, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureColors colors(c.components, c.limit);
    const size_t count = c.pixels.size() / c.components;
    colors.add(c.pixels.data(), count);
    EXPECT_EQ(colors.fit(), c.fit);
    EXPECT_EQ(colors.count(), c.count);
    // index() takes only colours added before, and past the limit some pixels have none.
    if (!c.fit) continue;
    std::vector<uint8_t> indexes(count);
    colors.index(c.pixels.data(), count, indexes.data());
    EXPECT_EQ(indexes, c.indexes);
    for (size_t i = 0; i < count; ++i)
      for (int s = 0; s < c.components; ++s)
        EXPECT_EQ(colors.sample(s, indexes[i]), c.pixels[i * c.components + s]);
  }
}

// Every one of 256 colours spread over the cube, twice and shuffled, in
// pieces: the table holds the most colours a map does, each where it was
// put.
TEST(PictureColors, HoldsTheMostColoursOfAMap) {
  std::vector<uint8_t> pixels;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 256; ++i) {
      // 97 is odd, so i * 97 runs through all 256 values of j in each pass; the second pass starts
      // at 31 instead of 0. The middle sample is j itself, which keeps the colours distinct.
      const int j = (i * 97 + pass * 31) % 256;
      pixels.insert(pixels.end(), {static_cast<uint8_t>(j * 37), static_cast<uint8_t>(j),
                                   static_cast<uint8_t>(255 - j)});
    }
  PictureColors colors(3, 256);
  colors.add(pixels.data(), 100);
  // 100 pixels are 300 bytes. Colours met in the first piece must keep their indexes through the
  // second.
  colors.add(pixels.data() + 300, pixels.size() / 3 - 100);
  ASSERT_TRUE(colors.fit());
  EXPECT_EQ(colors.count(), 256);
  std::vector<uint8_t> indexes(pixels.size() / 3);
  colors.index(pixels.data(), indexes.size(), indexes.data());
  for (size_t i = 0; i < indexes.size(); ++i)
    for (int s = 0; s < 3; ++s) EXPECT_EQ(colors.sample(s, indexes[i]), pixels[3 * i + s]);

  // The only earlier colour with a middle sample of 1 is 37, 1, 254, so this one is new.
  pixels.insert(pixels.end(), {1, 1, 1});  // a 257th
  PictureColors more(3, 256);
  more.add(pixels.data(), pixels.size() / 3);
  EXPECT_FALSE(more.fit());
}

}  // namespace
