// The three full-colour boards and their slot, driven through the bus as
// the board displays drive them.
#include <gtest/gtest.h>

#include "platform/pc98/hpf_board.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "platform/pc98/monitor.h"
#include "platform/pc98/shazou_board.h"
#include "platform/pc98/spf_board.h"

namespace {

using pc98::BoardChoice;
using pc98::Machine;

// The default D3h value of 80h keeps an HPF picture from being shown, so a test that looks at the
// monitor passes 00h.
Machine& start(BoardChoice board, uint8_t hpf_d3 = 0x80) {
  pc98::Settings s;
  s.board = board;
  s.hpf_d3 = hpf_d3;
  return pc98::restart_machine(s);
}

// The slot must already hold a board. A cast to the wrong kind throws std::bad_cast, so the test
// fails instead of reading another board's state.
const pc98::HpfBoard& hpf_board(Machine& m) {
  return dynamic_cast<const pc98::HpfBoard&>(*m.board());
}
const pc98::SpfBoard& spf(Machine& m) { return dynamic_cast<const pc98::SpfBoard&>(*m.board()); }
const pc98::ShazouBoard& shazou(Machine& m) {
  return dynamic_cast<const pc98::ShazouBoard&>(*m.board());
}

// Three bytes a pixel, rows of 640: pixel (10, 100) starts at byte 192030. The pointer leads into
// rgb, so a picture passed as a temporary must be read in the same expression.
const uint8_t* screen_pixel(const std::vector<uint8_t>& rgb, int x, int y) {
  return &rgb[(y * 640 + x) * 3];
}

}  // namespace

TEST(HpfBoard, PixelsRegistersAndClearMode) {
  Machine& m = start(BoardChoice::Hpf);
  auto pixel = [&](uint16_t x, uint16_t y, uint8_t r, uint8_t g, uint8_t b) {
    m.out_word(0xD6, y);
    m.out_word(0xD4, x);
    m.out(0xD8, r);
    m.out(0xDA, g);
    m.out(0xDC, b);
  };
  pixel(5, 7, 1, 2, 3);
  EXPECT_EQ(hpf_board(m).frame().at(5, 7)[0], 0);  // frame memory closed until bit 6
  m.out(0xD0, 0x40);
  pixel(5, 7, 1, 2, 3);
  pixel(639, 399, 9, 8, 7);
  pixel(640, 0, 6, 6, 6);  // beyond the frame: nowhere
  EXPECT_EQ(hpf_board(m).frame().at(5, 7)[2], 3);
  EXPECT_EQ(hpf_board(m).frame().at(639, 399)[0], 9);

  // Clear mode: a red write sets the whole pixel, and line 191h X 180h-188h
  // are registers.
  m.out_word(0xD0, 0x0044);
  // The red 0 wipes the old 1, 2, 3 to 0, then the green write puts 2 back in its own byte.
  pixel(5, 7, 0, 2, 2);
  EXPECT_EQ(hpf_board(m).frame().at(5, 7)[0], 0);
  EXPECT_EQ(hpf_board(m).frame().at(5, 7)[1], 2);
  m.out_word(0xD6, 0x191);
  m.out_word(0xD4, 0x184);
  m.out(0xD8, 0x5A);
  EXPECT_EQ(hpf_board(m).red_register(0x184), 0x5A);
  EXPECT_EQ(m.in_word(0xD0), 0x0044);

  // The display start: line 193h, X 86h and 87h, through the green port.
  m.out_word(0xD6, 0x193);
  // X 86h takes the low byte and X 87h the high one: 2Ch and 01h make 012Ch, 300.
  m.out_word(0xD4, 0x86);
  m.out(0xDA, 0x2C);
  m.out_word(0xD4, 0x87);
  m.out(0xDA, 0x01);
  EXPECT_EQ(hpf_board(m).display_start(), 300);
  EXPECT_EQ(hpf_board(m).green_register(0x87), 1);
  EXPECT_EQ(hpf_board(m).frame().at(0x87, 399)[1], 0);
}

TEST(HpfBoard, ShowsItsPictureOnlyWhenSetUp) {
  // Beside the shown pair D1h, 00h, each hidden row changes one bit: D3h bit 7 set, or control bit
  // 4, 7 or 0 clear, or control bit 5 set. 91h, and D5h with 7Fh, show that control bits 6 and 2
  // and the low seven bits of D3h do not matter.
  struct Case {
    uint8_t control, d3;
    bool shown;
  } cases[] = {
      {0xD1, 0x00, true},  {0x91, 0x00, true},  {0xD1, 0x80, false},
      {0xC1, 0x00, false}, {0xF1, 0x00, false}, {0x51, 0x00, false},
      {0xD0, 0x00, false}, {0xD5, 0x7F, true},
  };
  for (const Case& c : cases) {
    Machine& m = start(BoardChoice::Hpf, c.d3);
    m.out(0xD0, c.control);
    EXPECT_EQ(m.board()->shows_picture(), c.shown) << std::hex << int(c.control) << " " << int(c.d3);
  }
}

TEST(HpfBoard, TheMonitorShowsTheFrameFromTheDisplayStart) {
  Machine& m = start(BoardChoice::Hpf, 0x00);
  m.out(0xD0, 0xD1);
  for (uint16_t y : {0, 299, 300}) {
    m.out_word(0xD6, y);
    m.out_word(0xD4, 10);
    m.out(0xD8, static_cast<uint8_t>(y));
    m.out(0xDA, 1);
    m.out(0xDC, 2);
  }
  m.out_word(0xD6, 0x193);
  m.out_word(0xD4, 0x86);
  m.out(0xDA, 44);  // 300
  m.out_word(0xD4, 0x87);
  m.out(0xDA, 1);
  const auto rgb = pc98::monitor_frame(m);
  // Screen line y shows frame line (y + 300) mod 400: 0 shows 300, 100 shows 0 and 399 shows 299.
  // Red holds the low byte of the line drawn, 44 for 300 and 43 for 299.
  EXPECT_EQ(screen_pixel(rgb, 10, 0)[0], 300 & 0xFF);
  EXPECT_EQ(screen_pixel(rgb, 10, 399)[0], 299 & 0xFF);
  EXPECT_EQ(screen_pixel(rgb, 10, 100)[1], 1);  // line 0
  EXPECT_EQ(screen_pixel(rgb, 11, 100)[1], 0);
}

TEST(SpfBoard, RegistersPixelsBlockWritesAndPictureSwitch) {
  Machine& m = start(BoardChoice::Spf);
  m.out(0xD0, 0x1E);
  m.out(0xD2, 0x8C);
  EXPECT_EQ(spf(m).register_value(0x1E), 0x8C);
  m.out_word(0xD6, 399);
  for (uint16_t x = 0; x < 8; ++x) {
    m.out_word(0xD4, x);
    m.out(0xD8, 10);
    m.out(0xDA, 20);
    m.out(0xDC, 30);
  }
  m.out_word(0xD4, 4);
  m.out_word(0xD8, 0x0000);  // pixels 4-7
  EXPECT_EQ(spf(m).frame().at(3, 399)[2], 30);
  EXPECT_EQ(spf(m).frame().at(4, 399)[0], 0);
  EXPECT_EQ(spf(m).frame().at(7, 399)[2], 0);
  m.out_word(0xD4, 636);
  m.out_word(0xD8, 0x0000);  // up to the right edge, no further

  EXPECT_FALSE(m.board()->shows_picture());
  m.out(0xDE, 1);
  EXPECT_TRUE(m.board()->shows_picture());
  // Pixel 3 lies just left of the cleared block, so its green 20 is still there to be seen.
  EXPECT_EQ(screen_pixel(pc98::monitor_frame(m), 3, 399)[1], 20);
  m.out(0xDE, 0);
  EXPECT_FALSE(m.board()->shows_picture());
}

TEST(ShazouBoard, DataPortAdvancesXAndTheDisplayStartWrapsAt400) {
  Machine& m = start(BoardChoice::Shazou);
  m.out_word(0xD2, 0x0080);
  m.out_word(0xD4, 638);
  m.out_word(0xD6, 450);  // frame memory has 512 lines
  // Bytes go red, green, blue: 1-3 fill pixel 638, 4-6 fill 639, and 7 and 8 begin 640, which X
  // has reached but not left.
  for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8}) m.out(0xD0, b);
  EXPECT_EQ(shazou(m).frame().at(638, 450)[2], 3);
  EXPECT_EQ(shazou(m).frame().at(639, 450)[0], 4);
  EXPECT_EQ(shazou(m).x(), 640);
  // A new address starts at red again.
  m.out_word(0xD4, 0);
  m.out_word(0xD6, 0);
  for (uint8_t b : {9, 10, 11}) m.out(0xD0, b);
  m.out_word(0xD6, 399);
  m.out_word(0xD4, 0);
  for (uint8_t b : {12, 13, 14}) m.out(0xD0, b);
  EXPECT_EQ(shazou(m).frame().at(0, 0)[0], 9);

  m.out_word(0xD2, m.in_word(0xD2) | 0x40);
  ASSERT_TRUE(m.board()->shows_picture());
  m.out_word(0xDA, 399);
  const auto rgb = pc98::monitor_frame(m);
  EXPECT_EQ(screen_pixel(rgb, 0, 0)[0], 12);  // line 399 on top
  EXPECT_EQ(screen_pixel(rgb, 0, 1)[0], 9);   // then line 0
  m.out_word(0xD2, m.in_word(0xD2) & ~0x40);
  EXPECT_FALSE(m.board()->shows_picture());
}

TEST(BoardSlot, AutoTakesTheBoardOfTheFirstTellingAccess) {
  struct Case {
    const char* access;
    const char* board;  // null: still empty
  } cases[] = {
      {"in d3", "HPF"},       {"out ee", "HPF"},     {"out d0", "SPF"},
      {"out d2", "SPF"},      {"out de", "SPF"},     {"outw d2", "写像"},
      {"inw d2", "写像"},     {"in d0", nullptr},     {"outw d4", nullptr},
  };
  // The first telling access settles the slot for good, so each case needs a fresh machine.
  for (const Case& c : cases) {
    Machine& m = start(BoardChoice::Auto);
    const std::string a = c.access;
    const uint16_t port = static_cast<uint16_t>(std::stoi(a.substr(a.find(' ') + 1), nullptr, 16));
    // The longer name is tested first, as "inw d2" also starts with "in".
    if (a.starts_with("inw")) m.in_word(port);
    else if (a.starts_with("in")) m.in(port);
    else if (a.starts_with("outw")) m.out_word(port, 0x80);
    else m.out(port, 0xC0);
    if (c.board == nullptr) {
      EXPECT_EQ(m.board(), nullptr) << a;
      EXPECT_EQ(m.in(0xD0), 0xFF);
    } else {
      ASSERT_NE(m.board(), nullptr) << a;
      EXPECT_STREQ(m.board()->name(), c.board) << a;
    }
  }
  // None installs no deciding ports, so the EEh write that would pick HPF under Auto is dropped,
  // and the word read joins two open-bus bytes into FFFFh.
  Machine& empty = start(BoardChoice::None);
  empty.out(0xEE, 0xC0);
  EXPECT_EQ(empty.board(), nullptr);
  EXPECT_EQ(empty.in_word(0xD2), 0xFFFF);
}
