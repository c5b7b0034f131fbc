// Palette fitting and mapping: pictures of few colours keep them, 16-colour
// palettes stay on the 4-bit levels with different colours that are all
// used and reach the picture's extremes, the rounds never make a palette
// worse, the mapper finds the nearest colour, keeps flat colours' means and
// holds the colours the palette has, and the threads change nothing.
#include "viewer/palette/palette_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "common/work_threads.h"

namespace {

// width * height R, G, B pixels.
struct Picture {
  int width, height;
  std::vector<uint8_t> rgb;
};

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

// Flat-colour artwork: rectangles and a disc in the colours given on a
// background of the first.
Picture artwork(int width, int height, const std::vector<PaletteColor>& colours) {
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      size_t k = 0;
      for (size_t i = 1; i < colours.size(); ++i) {
        const int left = static_cast<int>(i) * width / static_cast<int>(colours.size() + 1);
        if (x >= left && x < left + width / 8 && y >= height / 8 && y < height * 5 / 8) k = i;
      }
      const int dx = x - width * 3 / 4, dy = y - height * 3 / 4;
      if (dx * dx + dy * dy < height * height / 25) k = colours.size() - 1;
      p.rgb.insert(p.rgb.end(), colours[k].begin(), colours[k].end());
    }
  return p;
}

const std::vector<PaletteColor> eight_on_levels = {
    {238, 221, 204}, {34, 51, 136}, {204, 34, 34}, {34, 136, 68},
    {255, 204, 0},   {0, 0, 0},     {255, 255, 255}, {136, 68, 170}};

// Maps a whole picture the way the MAG writer does.
std::vector<uint8_t> map_whole(const Picture& p, const PalettePlan& plan, WorkThreads& threads) {
  PaletteMapper mapper(plan.palette, p.width, plan.dither);
  const size_t pixels = static_cast<size_t>(p.width) * p.height;
  if (plan.dither) mapper.find_flat_colours(p.rgb.data(), pixels, threads);
  mapper.use_every_colour(p.rgb.data(), p.height, threads);
  std::vector<uint8_t> indexes;
  map_picture(mapper, p.rgb.data(), p.width, p.height, threads,
              [&](const uint8_t* row) { indexes.insert(indexes.end(), row, row + p.width); });
  return indexes;
}

}  // namespace

TEST(PaletteFit, KeepsTheColoursOfAPictureThatHasFewEnough) {
  const std::vector<PaletteColor> colours = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {17, 34, 51}, {90, 180, 77}};
  Picture p{40, 30, {}};
  for (int i = 0; i < p.width * p.height; ++i) {
    const PaletteColor& c = colours[(i / 7 + i / 40) % colours.size()];
    p.rgb.insert(p.rgb.end(), c.begin(), c.end());
  }
  for (bool pc98 : {false, true}) {
    std::vector<PaletteColor> palette = fit_palette(histogram_of(p), 16, pc98);
    std::sort(palette.begin(), palette.end());
    std::vector<PaletteColor> expected = colours;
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
      if (pc98 && colors > 16) continue;
      const std::vector<PaletteColor> palette = fit_palette(h, colors, pc98);
      EXPECT_EQ(palette.size(), static_cast<size_t>(colors));
      EXPECT_EQ(std::set<PaletteColor>(palette.begin(), palette.end()).size(), palette.size());
      if (!pc98) continue;
      for (const PaletteColor& c : palette)
        for (uint8_t v : c) EXPECT_EQ(v % 17, 0) << "colours " << colors;
    }
  }
}

TEST(PaletteFit, RoundsNeverMakeThePaletteWorse) {
  const ColorHistogram h = histogram_of(gradient_noise(80, 60, 2));
  for (auto start : {median_cut_palette, farthest_first_palette}) {
    std::vector<PaletteColor> palette = start(h, 16, 1);
    double error = palette_error(h, palette);
    for (int round = 0; round < 6; ++round) {
      refine_palette(h, palette, false, 1);
      const double next = palette_error(h, palette);
      EXPECT_LE(next, error + 1e-9) << "round " << round;
      error = next;
    }
  }
}

// Small palettes are searched whole, larger ones through lists by cell.
TEST(PaletteMapper, MapsToTheNearestColour) {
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
      ASSERT_EQ(d(palette[indexes[x]]), d(palette[best])) << x << ", " << y;
    }
  }
  }
}

// Between neighbouring 4-bit levels, where a 16-colour picture's dither
// works, the mean comes out as asked.
TEST(PaletteMapper, DitherKeepsTheMeanOfAFlatColour) {
  std::vector<PaletteColor> palette;
  for (int corner = 0; corner < 8; ++corner)
    palette.push_back({static_cast<uint8_t>(corner & 1 ? 85 : 68), static_cast<uint8_t>(corner & 2 ? 136 : 119),
                       static_cast<uint8_t>(corner & 4 ? 51 : 34)});
  // 8 or more from the nearest levels on one gun: not held.
  const uint8_t flat[3] = {76, 128, 42};
  const int width = 64, height = 64;
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), flat, flat + 3);
  PaletteMapper::Dither whole;
  whole.share_16ths = 16;
  PaletteMapper mapper(palette, width, true, whole);
  std::vector<uint8_t> indexes(width);
  double sum[3] = {};
  for (int y = 0; y < height; ++y) {
    mapper.map_row(row.data(), indexes.data());
    for (uint8_t i : indexes)
      for (int c = 0; c < 3; ++c) sum[c] += palette[i][c];
  }
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(sum[c] / (width * height), flat[c], 1.0) << c;
}

// The palette for a dithered picture is chosen by how its dither keeps the
// picture: never worse than the best-fitting palette, and on the levels.
TEST(PaletteFit, DitheredPaletteScoresAtLeastTheBestFit) {
  const Picture p = gradient_noise(160, 100, 5);
  const ColorHistogram h = histogram_of(p);
  const auto score = [&](const std::vector<PaletteColor>& palette) {
    const DitherScore s = dither_score(palette, p.rgb.data(), p.width, p.height);
    return s.box + s.raw;
  };
  WorkThreads threads(3);
  const std::vector<PaletteColor> dithered =
      fit_dithered_palette(h, 16, true, p.rgb.data(), p.width, p.height, threads);
  ASSERT_EQ(dithered.size(), 16u);
  for (const PaletteColor& c : dithered)
    for (uint8_t v : c) EXPECT_EQ(v % 17, 0);
  EXPECT_GE(score(dithered), score(fit_palette(h, 16, true)));
}

// A picture whose colours the palette can hold is written exactly, without
// a dither, on 4-bit levels and on free ones.
TEST(PalettePlan, WritesAPictureOfFewColoursExactly) {
  WorkThreads threads(2);
  const Picture art = artwork(160, 100, eight_on_levels);
  for (int colors : {16, 8, 256}) {
    SCOPED_TRACE(colors);
    const PalettePlan plan = plan_palette(art.rgb.data(), art.width, art.height, colors,
                                          colors <= 16, true, threads);
    EXPECT_FALSE(plan.dither);
    ASSERT_EQ(plan.palette.size(), eight_on_levels.size());
    const std::vector<uint8_t> indexes = map_whole(art, plan, threads);
    for (size_t i = 0; i < indexes.size(); ++i)
      ASSERT_TRUE(std::equal(plan.palette[indexes[i]].begin(), plan.palette[indexes[i]].end(),
                             art.rgb.begin() + 3 * static_cast<long>(i)))
          << "pixel " << i;
  }
  // Off the levels a 16-colour palette cannot hold them: fitted instead.
  Picture off = art;
  off.rgb[0] = 1;
  EXPECT_TRUE(plan_palette(off.rgb.data(), off.width, off.height, 16, true, true, threads).dither);
}

// The same artwork with noise as a JPEG leaves on flat colour (here up to
// 5 on a gun, more near the edges): the flat areas come out exact.
TEST(PalettePlan, HoldsFlatColourThroughNoise) {
  WorkThreads threads(2);
  const Picture art = artwork(320, 200, eight_on_levels);
  Picture noisy = art;
  std::mt19937 random(7);
  for (size_t i = 0; i < noisy.rgb.size(); ++i)
    noisy.rgb[i] = static_cast<uint8_t>(std::clamp<int>(art.rgb[i] + static_cast<int>(random() % 11) - 5, 0, 255));
  const PalettePlan plan = plan_palette(noisy.rgb.data(), noisy.width, noisy.height, 16, true, true, threads);
  // No pixel left its colour's levels: the eight are all there is to use.
  EXPECT_EQ(plan.palette.size(), 8u);
  EXPECT_TRUE(plan.dither);
  const std::vector<uint8_t> indexes = map_whole(noisy, plan, threads);
  size_t exact = 0, flat = 0;
  for (int y = 4; y + 4 < art.height; ++y)
    for (int x = 4; x + 4 < art.width; ++x) {
      const uint8_t* want = art.rgb.data() + 3 * (static_cast<size_t>(y) * art.width + x);
      bool inside = true;  // the art's colour all around
      for (int d = -4; d <= 4 && inside; ++d)
        inside = std::equal(want, want + 3, want + 3 * d) &&
                 std::equal(want, want + 3, want + 3 * static_cast<long>(d) * art.width);
      if (!inside) continue;
      ++flat;
      const PaletteColor& got = plan.palette[indexes[static_cast<size_t>(y) * art.width + x]];
      exact += std::equal(got.begin(), got.end(), want);
    }
  EXPECT_GT(flat, 20000u);
  EXPECT_GE(exact, flat * 99 / 100) << exact << " of " << flat;
}

// A busy picture gets 16 different colours, every one used, and its
// darkest and brightest colours on the nearest levels.
TEST(PalettePlan, SixteenDifferentColoursAllUsedWithTheExtremes) {
  WorkThreads threads(2);
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Picture p = gradient_noise(120, 80, seed);
    // A few pixels of the extremes, which the rounds alone would pull in.
    for (int i = 0; i < 4; ++i) {
      std::fill_n(p.rgb.begin() + 3 * (1000 + i), 3, uint8_t{3});
      std::fill_n(p.rgb.begin() + 3 * (5000 + i), 3, uint8_t{250});
    }
    for (bool dither : {true, false}) {
      const PalettePlan plan = plan_palette(p.rgb.data(), p.width, p.height, 16, true, dither, threads);
      ASSERT_EQ(plan.palette.size(), 16u);
      EXPECT_EQ(std::set<PaletteColor>(plan.palette.begin(), plan.palette.end()).size(), 16u);
      EXPECT_TRUE(std::count(plan.palette.begin(), plan.palette.end(), PaletteColor{0, 0, 0}) == 1);
      EXPECT_TRUE(std::count(plan.palette.begin(), plan.palette.end(), PaletteColor{255, 255, 255}) == 1);
      const std::vector<uint8_t> indexes = map_whole(p, plan, threads);
      EXPECT_EQ(std::set<uint8_t>(indexes.begin(), indexes.end()).size(), 16u) << dither;
    }
  }
}

// A gray picture gets gray levels over its whole range: all of them when
// it has no more, spread between its darkest and brightest when it has.
TEST(PalettePlan, GrayPicturesGetGrayLevelsOverTheirRange) {
  WorkThreads threads(1);
  Picture ramp{256, 40, {}};
  for (int y = 0; y < ramp.height; ++y)
    for (int x = 0; x < ramp.width; ++x) ramp.rgb.insert(ramp.rgb.end(), 3, static_cast<uint8_t>(20 + x * 223 / 255));
  for (int colors : {16, 6}) {
    SCOPED_TRACE(colors);
    std::vector<PaletteColor> palette =
        plan_palette(ramp.rgb.data(), ramp.width, ramp.height, colors, true, true, threads).palette;
    std::sort(palette.begin(), palette.end());
    for (const PaletteColor& c : palette) EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]);
    EXPECT_EQ(palette.front()[0], 17);   // the level of 20
    EXPECT_EQ(palette.back()[0], 238);   // of 243
    EXPECT_EQ(palette.size(), colors == 16 ? 14u : 6u);
  }
}

// A pixel within the noise of a palette colour is written as it and takes
// in no error: the dither beside it does not spill over.
TEST(PaletteMapper, HoldsThePaletteColoursAndStopsTheErrorAtThem) {
  const std::vector<PaletteColor> palette = {{0, 0, 0}, {255, 255, 255}, {136, 136, 136}};
  const int width = 64;
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) {
    const uint8_t v = x < 32 ? 60 : 140;  // dithered, then held at 136
    row.insert(row.end(), 3, v);
  }
  PaletteMapper mapper(palette, width, true);
  std::vector<uint8_t> indexes(width);
  for (int y = 0; y < 16; ++y) {
    mapper.map_row(row.data(), indexes.data());
    for (int x = 32; x < width; ++x) ASSERT_EQ(indexes[x], 2) << x << ", " << y;
    EXPECT_NE(std::set<uint8_t>(indexes.begin(), indexes.begin() + 32).size(), 1u);
  }
}

// The threads share out the work and put it together in one order: the
// plan and the mapped picture are the same for any number of them.
TEST(PalettePlan, TheSameForAnyNumberOfThreads) {
  const Picture p = gradient_noise(1100, 1000, 9);  // large enough to count in parts
  std::vector<uint8_t> first;
  std::vector<PaletteColor> first_palette;
  for (int n : {1, 2, 5}) {
    SCOPED_TRACE(n);
    WorkThreads threads(n);
    for (int colors : {16, 40}) {
      const PalettePlan plan = plan_palette(p.rgb.data(), p.width, p.height, colors, colors <= 16, true, threads);
      const std::vector<uint8_t> indexes = map_whole(p, plan, threads);
      if (colors != 16) continue;
      if (first.empty()) {
        first = indexes;
        first_palette = plan.palette;
      }
      EXPECT_EQ(plan.palette, first_palette);
      EXPECT_TRUE(indexes == first);
    }
  }
}
