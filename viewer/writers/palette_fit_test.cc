// Palette fitting and mapping: pictures of few colours keep them, 16-colour
// palettes stay on the 4-bit levels, the rounds never make a palette worse,
// and the mapper finds the nearest colour and keeps flat colours' means.
#include "viewer/writers/palette_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// width * height R, G, B pixels.
struct Picture {
  int width, height;
  // Rows lie top to bottom without padding, so row y starts at y * width * 3.
  std::vector<uint8_t> rgb;
};

// Red climbs with x, green with y, and blue is noise from a seeded generator, so a seed gives the
// same picture on every run. Both sides must be at least 2, as the ramps divide by width - 1 and
// height - 1.
Picture gradient_noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      p.rgb.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
      p.rgb.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
      p.rgb.push_back(static_cast<uint8_t>(random() % 256));
    }
  return p;
}

ColorHistogram histogram_of(const Picture& p) {
  ColorHistogram h;
  h.add(p.rgb.data(), static_cast<size_t>(p.width) * p.height);
  return h;
}

}  // namespace

TEST(PaletteFit, KeepsTheColoursOfAPictureThatHasFewEnough) {
  const std::vector<PaletteColor> colours = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {17, 34, 51}, {90, 180, 77}};
  Picture p{40, 30, {}};
  for (int i = 0; i < p.width * p.height; ++i) {
    // Runs of seven pixels, moved on by one colour a row, since i / 40 is the row: pixel 40 gives
    // (5 + 1) % 5 = 1. The first 35 pixels already show all five colours.
    const PaletteColor& c = colours[(i / 7 + i / 40) % colours.size()];
    p.rgb.insert(p.rgb.end(), c.begin(), c.end());
  }
  for (bool pc98 : {false, true}) {
    std::vector<PaletteColor> palette = fit_palette(histogram_of(p), 16, pc98);
    // The order of a fitted palette is not promised, so both sides are sorted. Comparing whole
    // vectors also checks that five colours come back, not sixteen.
    std::sort(palette.begin(), palette.end());
    std::vector<PaletteColor> expected = colours;
    // The five stay distinct after rounding, so the count holds here too: {200, 30, 40} becomes
    // {204, 34, 34}.
    if (pc98)
      for (PaletteColor& c : expected)
        for (uint8_t& v : c) v = pc98_level(v);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(palette, expected) << "4-bit levels " << pc98;
  }
}

TEST(PaletteFit, FillsThePaletteOnTheLevelsAskedFor) {
  const ColorHistogram h = histogram_of(gradient_noise(64, 48, 1));
  for (int colors : {2, 16, 256}) {
    for (bool pc98 : {false, true}) {
      // The 4-bit levels are for files of up to 16 colours, so 256 is tried on free levels only.
      if (pc98 && colors > 16) continue;
      const std::vector<PaletteColor> palette = fit_palette(h, colors, pc98);
      EXPECT_EQ(palette.size(), static_cast<size_t>(colors));
      if (!pc98) continue;
      for (const PaletteColor& c : palette)
        for (uint8_t v : c) EXPECT_EQ(v % 17, 0) << "colours " << colors;
    }
  }
}

TEST(PaletteFit, RoundsNeverMakeThePaletteWorse) {
  const ColorHistogram h = histogram_of(gradient_noise(80, 60, 2));
  for (auto start : {median_cut_palette, farthest_first_palette}) {
    // Default arguments are lost through a function pointer, so the weight is spelled out. It has
    // to be 1, the plain pixel count, for the rounds to lower what palette_error measures.
    std::vector<PaletteColor> palette = start(h, 16, 1);
    double error = palette_error(h, palette);
    for (int round = 0; round < 6; ++round) {
      // One round a call shows the error after each. Free levels are needed, because rounding to 4
      // bits may raise it.
      refine_palette(h, palette, false, 1);
      const double next = palette_error(h, palette);
      EXPECT_LE(next, error + 1e-9) << "round " << round;
      error = next;
    }
  }
}

// Small palettes are searched whole, larger ones through lists by cell.
TEST(PaletteMapper, MapsToTheNearestColour) {
  // One size on either side of direct_search_colors, which is 16.
  for (int colors : {12, 40}) {
  SCOPED_TRACE(colors);
  std::mt19937 random(3);
  std::vector<PaletteColor> palette;
  for (int i = 0; i < colors; ++i)
    palette.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
  const Picture p = gradient_noise(256, 64, 4);
  PaletteMapper mapper(palette, p.width, false);
  std::vector<uint8_t> indexes(static_cast<size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.rgb.data() + static_cast<size_t>(y) * p.width * 3;
    mapper.map_row(row, indexes.data());
    for (int x = 0; x < p.width; ++x) {
      const auto d = [&](const PaletteColor& c) {
        int sum = 0;
        for (int k = 0; k < 3; ++k) sum += (row[3 * x + k] - c[k]) * (row[3 * x + k] - c[k]);
        return sum;
      };
      int best = 0;
      for (size_t k = 1; k < palette.size(); ++k)
        if (d(palette[k]) < d(palette[best])) best = static_cast<int>(k);
      // Distances are compared, not indexes, so either of two equally near colours passes.
      ASSERT_EQ(d(palette[indexes[x]]), d(palette[best])) << x << ", " << y;
    }
  }
  }
}

// Between neighbouring 4-bit levels, where a 16-colour picture's dither
// works, the mean comes out as asked.
TEST(PaletteMapper, DitherKeepsTheMeanOfAFlatColour) {
  // The eight corners of one cube of 4-bit levels, a bit of corner for each gun. The flat colour
  // lies inside it, so a mix of corners can reach it: red 72 takes 85 for about 4 pixels in 17 and
  // 68 for the rest.
  std::vector<PaletteColor> palette;
  for (int corner = 0; corner < 8; ++corner)
    palette.push_back({static_cast<uint8_t>(corner & 1 ? 85 : 68), static_cast<uint8_t>(corner & 2 ? 136 : 119),
                       static_cast<uint8_t>(corner & 4 ? 51 : 34)});
  const uint8_t flat[3] = {72, 130, 40};
  const int width = 64, height = 64;
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), flat, flat + 3);
  // One mapper serves all the rows, as the error carried down is part of what keeps the mean.
  PaletteMapper mapper(palette, width, true);
  std::vector<uint8_t> indexes(width);
  double sum[3] = {};
  for (int y = 0; y < height; ++y) {
    mapper.map_row(row.data(), indexes.data());
    for (uint8_t i : indexes)
      for (int c = 0; c < 3; ++c) sum[c] += palette[i][c];
  }
  // Plain nearest mapping would give {68, 136, 34} everywhere, off by 4, 6 and 6, and fail. The
  // tolerance leaves room for the error that is not passed on.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(sum[c] / (width * height), flat[c], 1.0) << c;
}

// The palette for a dithered picture is chosen by how its dither keeps the
// picture: never worse than the best-fitting palette, and on the levels.
TEST(PaletteFit, DitheredPaletteScoresAtLeastTheBestFit) {
  const Picture p = gradient_noise(160, 100, 5);
  const ColorHistogram h = histogram_of(p);
  const auto score = [&](const std::vector<PaletteColor>& palette) {
    const DitherScore s = dither_score(palette, p.rgb.data(), p.width, p.height);
    return s.box + 0.5 * s.raw;
  };
  const std::vector<PaletteColor> dithered =
      fit_dithered_palette(h, 16, true, p.rgb.data(), p.width, p.height);
  ASSERT_EQ(dithered.size(), 16u);
  for (const PaletteColor& c : dithered)
    for (uint8_t v : c) EXPECT_EQ(v % 17, 0);
  // No tolerance is needed: fit_palette's result is itself one of the candidates, scored on the
  // same rows by the same sum.
  EXPECT_GE(score(dithered), score(fit_palette(h, 16, true)));
}
