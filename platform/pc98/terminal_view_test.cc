// The terminal view's pieces: where the picture goes on terminals of
// several sizes, the reduction, the cells sent (only the changed ones) and
// the program's text kept off the picture.
#include "platform/pc98/terminal_view.h"

#include <gtest/gtest.h>

#include "platform/pc98/monitor.h"

namespace {

using pc98::TerminalLayout;

std::vector<uint8_t> frame_of(void (*colour)(int x, int y, uint8_t rgb[3])) {
  std::vector<uint8_t> rgb(pc98::monitor_width * pc98::monitor_height * 3);
  for (int y = 0; y < pc98::monitor_height; ++y)
    for (int x = 0; x < pc98::monitor_width; ++x) colour(x, y, &rgb[(y * 640 + x) * 3]);
  return rgb;
}

}  // namespace

TEST(TerminalView, LaysThePictureOutWithItsShapeKept) {
  struct Case {
    int columns, rows;
    bool tall;
    TerminalLayout want;
  };
  const Case cases[] = {
      // 80 x 46 pixels of area: the height decides, 46 x 640 / 400 = 73.6.
      {80, 24, false, {80, 24, 23, 74, 46, 3, 0}},
      {80, 24, true, {80, 24, 23, 61, 46, 9, 0}},
      // Narrow and tall: the width decides, the picture centred downwards.
      {40, 50, false, {40, 50, 49, 40, 25, 0, 36}},
      // Never larger than the screen itself.
      {700, 300, false, {700, 300, 299, 640, 400, 30, 99}},
      {700, 300, true, {700, 300, 299, 640, 480, 30, 59}},
      // Degenerate sizes still give a picture of one pixel at least.
      {1, 1, false, {1, 2, 1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc98::lay_out_picture(c.columns, c.rows, c.tall), c.want)
        << c.columns << "x" << c.rows << (c.tall ? " tall" : "");
  }
}

TEST(TerminalView, ReducesByTheMeanLightOfWhatEachPixelCovers) {
  const auto halves = frame_of([](int x, int, uint8_t rgb[3]) {
    rgb[0] = x < 320 ? 255 : 0;
    rgb[1] = 0;
    rgb[2] = x < 320 ? 0 : 255;
  });
  const auto stripes = frame_of([](int x, int y, uint8_t rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = (x + y) % 2 ? 200 : 0;
  });
  // Single-pixel stripes of 0 and 200 give half 200's light: with gamma 1
  // the plain mean, with 2.2 the value 200 x 2^(-1/2.2) = 145.9.
  for (const auto& [gamma, mixed] : {std::pair{1.0, 100}, {2.2, 146}}) {
    const pc98::LightMix mix(gamma);
    EXPECT_EQ(pc98::reduce_picture(halves.data(), 2, 1, mix),
              (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}));
    const std::vector<uint8_t> half = pc98::reduce_picture(stripes.data(), 320, 200, mix);
    EXPECT_EQ(half.size(), 320u * 200 * 3);
    EXPECT_EQ(*std::min_element(half.begin(), half.end()), mixed) << gamma;
    EXPECT_EQ(*std::max_element(half.begin(), half.end()), mixed) << gamma;
  }
}

TEST(TerminalView, SendsTopPixelAsForegroundAndOnlyChangedCells) {
  // A 3 x 2 terminal: 3 x 2 pixels of picture area, a status line.
  TerminalLayout layout{3, 2, 1, 3, 2, 0, 0};
  std::vector<uint8_t> picture = {10, 20, 30, 10, 20, 30, 10, 20, 30,
                                  40, 50, 60, 40, 50, 60, 40, 50, 60};
  std::vector<uint64_t> shown;
  const std::string first = pc98::paint_picture(picture, layout, shown);
  EXPECT_EQ(first,
            "\x1b[1;1H\x1b[38;2;10;20;30m\x1b[48;2;40;50;60m"
            "\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80\x1b[m");
  EXPECT_EQ(pc98::paint_picture(picture, layout, shown), "");
  picture[(1 * 3 + 2) * 3] = 255;  // the lower pixel of the last cell
  EXPECT_EQ(pc98::paint_picture(picture, layout, shown),
            "\x1b[1;3H\x1b[38;2;10;20;30m\x1b[48;2;255;50;60m\xe2\x96\x80\x1b[m");
  // Around a narrower picture the area is black.
  layout.width = 1;
  layout.left = 1;
  shown.clear();
  const std::string narrow = pc98::paint_picture(std::vector<uint8_t>(6, 0xFF), layout, shown);
  EXPECT_EQ(narrow,
            "\x1b[1;1H\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m\xe2\x96\x80"
            "\x1b[38;2;255;255;255m\x1b[48;2;255;255;255m\xe2\x96\x80"
            "\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m\xe2\x96\x80\x1b[m");
}

TEST(TerminalView, KeepsTheProgramsTextAsPlainLines) {
  pc98::ConsoleTranscript t;
  // What a display module writes: the clear and hide line, the bell line,
  // the memory notice; sequences may be split over two writes.
  t.add(1, "\x1b[2J\x1b[>5h\x1b[>1h\n");
  t.add(1, "\a\n");
  t.add(2, "Premature end of ");
  t.add(1, "\nNot enough memory.\n\x1b[");
  t.add(1, "2J\n");
  t.add(2, "JPEG file\r\n");
  t.add(2, "still going");
  EXPECT_EQ(t.bells(), 1);
  const auto lines = t.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].fd, 1);
  EXPECT_EQ(lines[0].text, "Not enough memory.");
  EXPECT_EQ(lines[1].fd, 2);
  EXPECT_EQ(lines[1].text, "Premature end of JPEG file");
  EXPECT_EQ(lines[2].text, "still going");
  EXPECT_EQ(t.last_line(), "still going");
}
