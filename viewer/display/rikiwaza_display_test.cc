// The colour reduction of the "力技" display, over the dither tiles, and
// its Ctrl-Break handler during the set-up.
#include "viewer/display/rikiwaza_display.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/dos/interrupts.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "tests/support/test_support.h"

namespace {

// Of one flat colour over a 4x4 tile: how many of the 32 page pixels have
// red and blue on, and the sum of the green levels (0-3) over all of them.
struct TileLight {
  int red = 0, blue = 0, green = 0;
};

TileLight tile_light(uint8_t r, uint8_t g, uint8_t b, int16_t x0, int16_t y0) {
  TileLight light;
  for (int16_t y = y0; y < y0 + 4; ++y) {
    for (int16_t x = x0; x < x0 + 4; ++x) {
      const PagePair p = reduce_pixel(r, g, b, x, y);
      for (uint8_t index : {p.page0, p.page1}) {
        light.blue += index & 1;
        light.red += index >> 1 & 1;
        light.green += index >> 2;
      }
    }
  }
  return light;
}

}  // namespace

TEST(RikiwazaReduction, BlackAndWhiteAreOneColourOnBothPages) {
  for (int16_t y = 0; y < 8; ++y) {
    for (int16_t x = 0; x < 8; ++x) {
      const PagePair black = reduce_pixel(0, 0, 0, x, y), white = reduce_pixel(255, 255, 255, x, y);
      EXPECT_EQ(black.page0, 0);
      EXPECT_EQ(black.page1, 0);
      EXPECT_EQ(white.page0, 15);
      EXPECT_EQ(white.page1, 15);
    }
  }
}

// Every tile of a flat colour carries the same light wherever it sits
// (the dither tiles the screen), and more of a component never shows
// darker: the light rises with the sample from none to all of it.
TEST(RikiwazaReduction, TileLightRisesWithTheSample) {
  TileLight last;
  for (int v = 0; v < 256; ++v) {
    const uint8_t s = static_cast<uint8_t>(v);
    const TileLight red = tile_light(s, 0, 0, 0, 0), green = tile_light(0, s, 0, 0, 0),
                    blue = tile_light(0, 0, s, 0, 0);
    EXPECT_EQ(red.red, blue.blue) << v;  // red and blue alike
    EXPECT_EQ(red.blue + red.green + green.red + green.blue + blue.red + blue.green, 0) << v;
    EXPECT_GE(red.red, last.red) << v;
    EXPECT_GE(green.green, last.green) << v;
    for (auto [x0, y0] : {std::pair<int16_t, int16_t>{4, 0}, {8, 12}, {2, 5}, {636, 396}}) {
      const TileLight moved = tile_light(s, s, s, x0, y0);
      EXPECT_EQ(moved.red, red.red) << v << " at " << x0 << "," << y0;
      EXPECT_EQ(moved.green, green.green) << v << " at " << x0 << "," << y0;
    }
    last = {red.red, 0, green.green};
  }
  EXPECT_EQ(tile_light(0, 0, 0, 0, 0).red, 0);
  EXPECT_EQ(last.red, 32);
  EXPECT_EQ(last.green, 32 * 3);
}

// Green mixes two adjacent levels of four, seven mixes in all; red and
// blue are off, half (one page) or full.
TEST(RikiwazaReduction, TheMixesOfTwoPages) {
  std::set<std::pair<int, int>> green, red;
  for (int v = 0; v < 256; ++v) {
    for (int16_t y = 0; y < 4; ++y) {
      for (int16_t x = 0; x < 4; ++x) {
        const uint8_t s = static_cast<uint8_t>(v);
        const PagePair p = reduce_pixel(s, s, s, x, y);
        const int g0 = p.page0 >> 2, g1 = p.page1 >> 2;
        green.insert({std::min(g0, g1), std::max(g0, g1)});
        red.insert({std::min(p.page0 >> 1 & 1, p.page1 >> 1 & 1),
                    std::max(p.page0 >> 1 & 1, p.page1 >> 1 & 1)});
      }
    }
  }
  EXPECT_EQ(green, (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3},
                                                  {3, 3}}));
  EXPECT_EQ(red, (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 1}}));
}

// A Ctrl-Break that comes in as the set-up starts is served at its first
// console write, before the retrace is hooked: the handler must not put an
// empty vector into the retrace's place. (The break is raised from the
// handler that the hook's own DOS call serves, the one installed before.)
TEST(RikiwazaDeathTest, CtrlBreakBeforeTheRetraceIsHooked) {
  TempDir dir;
  const std::string trace = dir.file("trace.txt");
  EXPECT_EXIT(
      {
        pc98::Settings settings;
        settings.trace = trace;
        pc98::restart_machine(settings);
        write_vector_table(ctrl_break_vector, [] { dos_raise_break(); });
        dos_raise_break();
        DecodeContext ctx;
        ctx.width = ctx.height = 8;
        select_rikiwaza_display(ctx);
        ctx.module->open_output(ctx);
      },
      testing::ExitedWithCode(1), "");
  const std::string text = read_file(trace);
  EXPECT_TRUE(text.starts_with("int 21 ah=25 al=23\nout a6 00\nint 18 ah=41\nout a6 01\nout a6 00\n"))
      << text;
  EXPECT_EQ(text.find("al=0a"), std::string::npos) << text;
}
