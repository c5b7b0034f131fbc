// The colours of a MAG file as the writer and the 16-colour screen take
// them: the palette first, then every row once, top to bottom; a picture of
// few colours on the 4-bit levels exactly; -D the nearest colour of each
// pixel; palettes of up to 16 colours on the 4-bit levels.
#include "viewer/palette/mag_colors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/testcard.h"

namespace {

struct Mapped {
  std::vector<PaletteColor> palette;
  std::vector<uint8_t> indexes;  // width x rows
  int rows = 0;
  bool palette_first = false;
};

Mapped mapped(const Image& picture, MagColors asked) {
  Mapped m;
  map_mag_colors(
      picture.pixels.data(), picture.width, picture.height, asked,
      [&](const std::vector<PaletteColor>& palette) {
        m.palette = palette;
        m.palette_first = m.rows == 0;
      },
      [&](const uint8_t* indexes) {
        m.indexes.insert(m.indexes.end(), indexes, indexes + picture.width);
        ++m.rows;
      });
  return m;
}

// Sixteen colours on the 4-bit levels, in bands and blocks.
Image sixteen_on_levels(int width, int height) {
  Image p{width, height, 3, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = (x / 7 + y / 5 * 3) % 16;
      p.pixels.push_back(static_cast<uint8_t>(17 * k));
      p.pixels.push_back(static_cast<uint8_t>(17 * (15 - k)));
      p.pixels.push_back(static_cast<uint8_t>(17 * (k * 5 % 16)));
    }
  return p;
}

int squared_distance(const uint8_t* rgb, const PaletteColor& c) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d += (rgb[i] - c[i]) * (rgb[i] - c[i]);
  return d;
}

}  // namespace

TEST(MagColors, PaletteFirstThenEveryRow) {
  const struct {
    std::string name;
    Image picture;
    MagColors asked;
  } cases[] = {
      {"photo", make_test_card(97, 61), {}},
      {"photo -q 5 -D", make_test_card(64, 80), {.colors = 5, .dither = false}},
      {"photo -q 64", make_test_card(50, 40), {.colors = 64}},
      {"sixteen on the levels", sixteen_on_levels(40, 30), {}},
  };
  for (const auto& c : cases) {
    const Mapped m = mapped(c.picture, c.asked);
    EXPECT_TRUE(m.palette_first) << c.name;
    EXPECT_EQ(m.rows, c.picture.height) << c.name;
    ASSERT_FALSE(m.palette.empty()) << c.name;
    EXPECT_LE(m.palette.size(), static_cast<size_t>(c.asked.colors)) << c.name;
    for (uint8_t i : m.indexes) ASSERT_LT(i, m.palette.size()) << c.name;
    if (c.asked.colors > 16) continue;
    for (const PaletteColor& colour : m.palette)
      for (uint8_t v : colour) EXPECT_EQ(v % 17, 0) << c.name;
  }
}

TEST(MagColors, SixteenColoursOnTheLevelsExactly) {
  const Image picture = sixteen_on_levels(53, 37);
  for (bool dither : {true, false}) {
    const Mapped m = mapped(picture, {.colors = 16, .dither = dither});
    ASSERT_EQ(m.palette.size(), 16u);
    for (size_t p = 0; p < m.indexes.size(); ++p)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(m.palette[m.indexes[p]][c], picture.pixels[3 * p + c]) << p << " " << dither;
  }
}

TEST(MagColors, WithoutDitherEachPixelGetsItsNearestColour) {
  const Image picture = make_test_card(80, 48);
  const Mapped m = mapped(picture, {.colors = 16, .dither = false});
  int off = 0;
  for (size_t p = 0; p < m.indexes.size(); ++p) {
    const uint8_t* rgb = picture.pixels.data() + 3 * p;
    int best = squared_distance(rgb, m.palette[0]);
    for (const PaletteColor& colour : m.palette) best = std::min(best, squared_distance(rgb, colour));
    if (squared_distance(rgb, m.palette[m.indexes[p]]) != best) ++off;
  }
  // Every colour comes out at least once: a colour no pixel has as its
  // nearest takes one pixel.
  EXPECT_LE(off, 16);
}
