// The 16-colour screen fed rows in process, as a source that is no JPEG
// hands them over: a picture of at most 16 colours on the 4-bit levels is
// shown exactly, its colours the palette's, whatever -D says, in colour and
// in gray, in one band and scrolled.
#include "viewer/display/sixteen_colour_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "tests/support/test_support.h"

namespace {

// The picture's sample c of pixel (x, y), a multiple of 17.
using Sample = std::function<uint8_t(int x, int y, int c)>;

struct Picture {
  const char* name;
  int width, height;
  int components;  // 3 RGB, 1 gray
  Sample sample;
  bool dither;
};

// Planar batches of 8 rows, as a reader's rows come.
void feed(DecodeContext& ctx, const Picture& p) {
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(8 * p.components));
  std::vector<uint8_t*> pointers(rows.size());
  RowBatch batch{};
  for (int c = 0; c < p.components; ++c) batch.component[c] = pointers.data() + 8 * c;
  for (int y0 = 0; y0 < p.height; y0 += 8) {
    const int count = std::min(8, p.height - y0);
    for (int c = 0; c < p.components; ++c)
      for (int r = 0; r < count; ++r) {
        std::vector<uint8_t>& row = rows[static_cast<size_t>(8 * c + r)];
        row.resize(static_cast<size_t>(p.width));
        for (int x = 0; x < p.width; ++x) row[static_cast<size_t>(x)] = p.sample(x, y0 + r, c);
        pointers[static_cast<size_t>(8 * c + r)] = row.data();
      }
    ctx.module->write_rows(ctx, static_cast<int16_t>(count), batch);
  }
}

// Runs the display on p in a process of its own (it ends the program) and
// leaves the screen at its key wait in snapshot.
void show(const Picture& p, const std::string& snapshot) {
  EXPECT_EXIT(
      {
        pc98::Settings settings;
        settings.snapshot = snapshot;
        settings.screen = pc98::ScreenChoice::None;
        pc98::restart_machine(settings).keyboard().push(pc98::esc_key);
        ErrorReporter reporter;
        DecodeContext ctx;
        ctx.errors = &reporter;
        ctx.width = p.width;
        ctx.height = p.height;
        ctx.output_space = p.components == 1 ? ColorSpace::Grayscale : ColorSpace::RGB;
        ctx.converted_components = ctx.delivered_components = static_cast<int16_t>(p.components);
        ctx.dither = p.dither;
        select_sixteen_colour_display(ctx);
        ctx.module->open_output(ctx);
        feed(ctx, p);
        ctx.module->close_output(ctx);
      },
      testing::ExitedWithCode(0), "");
}

uint8_t level(int v) { return static_cast<uint8_t>(17 * (v & 15)); }

// Sample c of colour k of sixteen on the levels, all different.
uint8_t colour(int k, int c) { return level(c == 0 ? k : c == 1 ? 15 - k : 7 * k); }

}  // namespace

TEST(SixteenColourDisplayDeathTest, ColoursOnTheLevelsAreShownExactly) {
  const Picture pictures[] = {
      {"16 colours", 200, 120, 3, [](int x, int y, int c) { return colour(x / 13 + y / 8, c); },
       true},
      {"16 colours, -D", 200, 120, 3, [](int x, int y, int c) { return colour(x / 13 + y / 8, c); },
       false},
      {"5 colours, odd size", 33, 7, 3, [](int x, int, int c) { return level((x % 5) * (c + 1)); },
       true},
      {"16 grays", 160, 90, 1, [](int x, int y, int) { return level(x / 10 + y); }, true},
      // 500 rows: the screen ends on rows 100..499.
      {"16 colours, scrolled", 64, 500, 3,
       [](int x, int y, int c) { return colour((x + y) / 4 + y / 31, c); }, true},
  };
  for (const Picture& p : pictures) {
    TempDir dir;
    const std::string snapshot = dir.file("shot.png");
    show(p, snapshot);
    const Image shot = read_png(snapshot);
    ASSERT_EQ(shot.width, 640) << p.name;
    const int left = 8 * std::max(0, 40 - (p.width + 7) / 16);
    const int top = p.height <= 400 ? (400 - p.height) / 2 : 0;
    const int first_row = p.height <= 400 ? 0 : p.height - 400;
    int wrong = 0;
    for (int y = first_row; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c)
          if (shot.at(left + x, top + y - first_row)[c] != p.sample(x, y, p.components == 1 ? 0 : c))
            ++wrong;
    EXPECT_EQ(wrong, 0) << p.name;
  }
}
