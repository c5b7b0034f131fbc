// The graphics device as its port writes set it: display areas, palettes,
// modes, the plane window and alternating pages, read back through what
// the monitor shows.
#include "platform/pc98/graphics.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "platform/pc98/monitor.h"

namespace {

using pc98::Machine;

class Graphics : public testing::Test {
 protected:
  Machine& start(uint8_t port31 = 0x00, double gamma = pc98::Settings{}.gamma) {
    pc98::Settings s;
    s.system_port = port31;
    s.gamma = gamma;
    Machine& m = pc98::restart_machine(s);
    m.out(0x6A, 0x01);  // analog
    Registers on;
    on.ah = 0x40;
    m.bios_call(on);
    return m;
  }

  static uint8_t* plane(Machine& m, int k) {
    static const uint16_t segments[] = {0xA800, 0xB000, 0xB800, 0xE000};
    return m.memory(segments[k], 0);
  }

  // Marks every memory line L of plane 0 with L in its first nine pixels
  // and a marker pixel after them, so a screen row tells which line it is.
  static void mark_lines(Machine& m) {
    uint8_t* p = plane(m, 0);
    for (int line = 0; line < 400; ++line) {
      uint16_t bits = static_cast<uint16_t>(line << 7 | 0x40);  // pixels 0-8, marker 9
      p[line * 80] = bits >> 8;
      p[line * 80 + 1] = bits & 0xFF;
    }
  }
  // The memory line a screen row shows, or -1 for a black row.
  static int line_shown(const std::vector<uint8_t>& rgb, int y) {
    auto lit = [&](int x) { return rgb[(y * 640 + x) * 3 + 2] != 0; };  // index 1: blue
    if (!lit(9)) return -1;
    int line = 0;
    for (int x = 0; x < 9; ++x) line = line << 1 | lit(x);
    return line;
  }

  static void scroll(Machine& m, const uint8_t (&bytes)[8]) {
    m.out(0xA2, 0x70);
    for (uint8_t b : bytes) m.out(0xA0, b);
  }
};

}  // namespace

TEST_F(Graphics, ScrollShowsWhatItsParameterBytesSay) {
  for (uint8_t port31 : {0x00, 0x80}) {
    const uint8_t f = port31 & 0x80 ? 0 : 0x40;
    for (int s : {0, 1, 199, 399}) {
      Machine& m = start(port31);
      mark_lines(m);
      const int rest = 400 - s;
      const uint8_t bytes[8] = {static_cast<uint8_t>(40 * s & 0xFF),
                                static_cast<uint8_t>(40 * s >> 8),
                                static_cast<uint8_t>(rest % 16 * 16),
                                static_cast<uint8_t>(rest / 16 + f),
                                0,
                                0,
                                static_cast<uint8_t>(s % 16 * 16),
                                static_cast<uint8_t>(s / 16 + f)};
      scroll(m, bytes);
      const auto first = m.graphics().display_area(0), second = m.graphics().display_area(1);
      EXPECT_EQ(first.start, 40u * s);
      EXPECT_EQ(first.lines, rest);
      EXPECT_EQ(second.start, 0u);
      EXPECT_EQ(second.lines, s);
      const auto rgb = pc98::monitor_frame(m);
      for (int y : {0, 1, rest - 1, rest, 398, 399}) {
        if (y < 400) {
          EXPECT_EQ(line_shown(rgb, y), (s + y) % 400) << s << " " << y;
        }
      }

      // The image flag the other mode wants: the GDC shows no graphics.
      uint8_t wrong[8];
      std::memcpy(wrong, bytes, 8);
      wrong[3] ^= 0x40;
      wrong[7] ^= 0x40;
      scroll(m, wrong);
      const auto dark = pc98::monitor_frame(m);
      for (int y : {0, 200, 399}) EXPECT_EQ(line_shown(dark, y), -1) << s;
    }
  }
}

TEST_F(Graphics, ScrollCommandWithStartAddressAndAreasPastTheScreen) {
  Machine& m = start();
  mark_lines(m);
  // 72h: from parameter byte 2 on, so area 0 keeps its start 0 and gets a
  // length of 100 lines; area 1 from line 300 for the rest of the screen
  // and beyond its own length.
  m.out(0xA2, 0x72);
  for (uint8_t b : {0x40, 0x46, 0xE0, 0x2E, 0x00, 0x40}) m.out(0xA0, b);
  const auto rgb = pc98::monitor_frame(m);
  EXPECT_EQ(line_shown(rgb, 99), 99);
  EXPECT_EQ(line_shown(rgb, 100), 300);
  EXPECT_EQ(line_shown(rgb, 199), 399);
  // The GDC counts on past line 399: lines 400-409 of the 32 KiB plane.
  EXPECT_EQ(line_shown(rgb, 200), -1);
  // INT 18h AH=42h sets the plain screen again.
  Registers mode;
  mode.ah = 0x42;
  mode.ch = 0xC0;
  m.bios_call(mode);
  EXPECT_EQ(line_shown(pc98::monitor_frame(m), 100), 100);
}

TEST_F(Graphics, AnalogPaletteTakesIndexGreenRedBlue) {
  Machine& m = start();
  m.out(0xA8, 0x13);  // index 3 of 16
  m.out(0xAA, 0x1A);  // green, 4 bits kept
  m.out(0xAC, 0x05);  // red
  m.out(0xAE, 0x0F);  // blue
  const auto c = m.graphics().palette16(3);
  EXPECT_EQ(c.r, 5);
  EXPECT_EQ(c.g, 10);
  EXPECT_EQ(c.b, 15);
  std::memset(plane(m, 0), 0xFF, 32000);  // index 3 everywhere
  std::memset(plane(m, 1), 0xFF, 32000);
  const auto rgb = pc98::monitor_frame(m);
  EXPECT_EQ(rgb[0], 5 * 17);
  EXPECT_EQ(rgb[1], 10 * 17);
  EXPECT_EQ(rgb[2], 255);

  // In digital mode the ports are its fixed colour registers.
  m.out(0x6A, 0x00);
  m.out(0xA8, 3);
  m.out(0xAC, 0);
  EXPECT_EQ(m.graphics().palette16(3).r, 5);
  const auto digital = pc98::monitor_frame(m);
  EXPECT_EQ(digital[0], 255);  // plane 1: red
  EXPECT_EQ(digital[1], 0);
  EXPECT_EQ(digital[2], 255);  // plane 0: blue
}

TEST_F(Graphics, The256ColourModeTakesEightPlanesAndExchangedNibbles) {
  Machine& m = start();
  m.out(0x6A, 0x02);
  EXPECT_FALSE(m.graphics().mode_256());  // not without D8h in 0C06h
  m.out(0x0C06, 0xD8);
  m.out(0x6A, 0x01);
  m.out(0x6A, 0x02);
  ASSERT_TRUE(m.graphics().mode_256());

  m.out(0xA8, 0xA5);
  m.out(0xAA, 0x21);  // 12h stored with its nibbles exchanged
  m.out(0xAC, 0xF0);
  m.out(0xAE, 0x01);
  EXPECT_EQ(m.graphics().palette256(0xA5).g, 0x21);
  // Index A5h: page 0 planes 0 and 2, page 1 planes 1 and 3.
  m.out(0xA6, 0);
  plane(m, 0)[0] = plane(m, 2)[0] = 0x80;
  m.out(0xA6, 1);
  plane(m, 1)[0] = plane(m, 3)[0] = 0x80;
  const auto rgb = pc98::monitor_frame(m);
  EXPECT_EQ(rgb[0], 0x0F);
  EXPECT_EQ(rgb[1], 0x12);
  EXPECT_EQ(rgb[2], 0x10);
  // Pixel 1 is index 0: the grey ramp the palette starts with.
  EXPECT_EQ(rgb[3], 0);

  m.out(0x0C06, 0x4D);
  m.out(0x0C07, 0x4D);
  m.out(0x6A, 0x01);
  EXPECT_FALSE(m.graphics().mode_256());
  EXPECT_TRUE(m.graphics().analog());
}

// A pointer into the window is made after each page change, as the
// displays make theirs.
TEST_F(Graphics, PlaneWindowFollowsTheDrawingPage) {
  Machine& m = start();
  EXPECT_EQ(m.memory(0xB000, 0x8000), plane(m, 2));  // the segments are one range
  EXPECT_EQ(m.memory(0xA800, 0x8000), plane(m, 1));
  plane(m, 2)[5] = 0x11;
  m.out(0xA6, 1);
  EXPECT_EQ(plane(m, 2)[5], 0);
  EXPECT_EQ(m.memory(0xB000, 0x8000), plane(m, 2));
  plane(m, 2)[5] = 0x22;
  m.out(0xA6, 0);
  EXPECT_EQ(plane(m, 2)[5], 0x11);
  EXPECT_EQ(m.graphics().plane(1, 2)[5], 0x22);
  EXPECT_EQ(m.graphics().plane(0, 2)[5], 0x11);
  // 22h: pixels 2 and 6 of byte 5, on plane 2 of page 1.
  EXPECT_EQ(m.graphics().pixel(1, 40 + 2, 0), 4);
  EXPECT_EQ(m.graphics().pixel(1, 40 + 3, 0), 0);
}

TEST_F(Graphics, AlternatingPagesShowTheMeanOfTheirLight) {
  // Page 0 all index 2, page 1 all index 1, with the palette entries given.
  struct Case {
    double gamma;
    uint8_t index1[3], index2[3];  // 4-bit intensities
    uint8_t shown[3];
  } cases[] = {
      // Today's DOS palette: blue and red, mixed half and half.
      {1.0, {0, 0, 15}, {15, 0, 0}, {128, 0, 128}},
      {2.2, {0, 0, 15}, {15, 0, 0}, {186, 0, 186}},
      // Gray 17 x 8 over gray 17 x 3: 255 ((136^γ + 51^γ) / 2 / 255^γ)^(1/γ),
      // 104.3 for γ 2.2, 101.0 for 1.8; their values' mean is 93.5.
      {2.2, {8, 8, 8}, {3, 3, 3}, {104, 104, 104}},
      {1.8, {8, 8, 8}, {3, 3, 3}, {101, 101, 101}},
      {1.0, {8, 8, 8}, {3, 3, 3}, {94, 94, 94}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << ", gray " << int(c.index1[0]));
    Machine& m = start(0x00, c.gamma);
    for (uint8_t i : {1, 2}) {
      const uint8_t* rgb = i == 1 ? c.index1 : c.index2;
      m.out(0xA8, i);
      m.out(0xAA, rgb[1]);
      m.out(0xAC, rgb[0]);
      m.out(0xAE, rgb[2]);
    }
    std::memset(plane(m, 1), 0xFF, 32000);  // page 0: index 2
    m.out(0xA6, 1);
    std::memset(plane(m, 0), 0xFF, 32000);  // page 1: index 1
    auto next_frame = [&](uint8_t page) {
      m.out(0xA4, page);
      m.pass_time(m.clock().next_retrace() - m.clock().now);
    };
    next_frame(1);
    next_frame(0);
    ASSERT_TRUE(m.graphics().pages_alternate());
    auto rgb = pc98::monitor_frame(m);
    for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], c.shown[i % 3]) << i;
    // Two frames of one page: that page alone.
    next_frame(0);
    next_frame(0);
    rgb = pc98::monitor_frame(m);
    EXPECT_EQ(rgb[0], 17 * c.index2[0]);
    EXPECT_EQ(rgb[2], 17 * c.index2[2]);
    // A page chosen between retraces shows at once when nothing alternates.
    m.out(0xA4, 1);
    EXPECT_EQ(pc98::monitor_frame(m)[2], 17 * c.index1[2]);
  }
}
