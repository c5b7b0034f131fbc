// The boards' port operations, by what they leave behind: the board's
// registers and frame memory, and the picture on the monitor.
#include "viewer/display/board_ports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc98/hpf_board.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/monitor.h"
#include "platform/pc98/power_up.h"
#include "platform/pc98/shazou_board.h"
#include "platform/pc98/spf_board.h"

namespace {

using pc98::Clock;
using pc98::Machine;

Machine& start(pc98::BoardChoice board, uint8_t hpf_d3 = 0x80) {
  pc98::Settings s;
  s.board = board;
  s.hpf_d3 = hpf_d3;
  return pc98::restart_machine(s);
}

template <class Board>
const Board& board_of(const Machine& m) {
  return dynamic_cast<const Board&>(*m.board());
}

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb frame_pixel(const pc98::Board& board, int x, int line) {
  const uint8_t* p = board.frame().at(x, line);
  return {p[0], p[1], p[2]};
}

Rgb screen_pixel(const Machine& m, int x, int y) {
  const std::vector<uint8_t> rgb = pc98::monitor_frame(m);
  const uint8_t* p = &rgb[(y * pc98::monitor_width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The HPF control as a display sets it up: enabled, on, picture out and
// the frame memory open; D3h passes the board's picture.
constexpr uint8_t hpf_showing = 0xD1;

void hpf_pixel(uint16_t x, uint16_t y, Rgb c) {
  hpf::set_x(x);
  hpf::set_y(y);
  hpf::write_red(c.r);
  hpf::write_green(c.g);
  hpf::write_blue(c.b);
}

}  // namespace

TEST(BoardPorts, HpfReadModifyWriteKeepsTheOtherBits) {
  Machine& m = start(pc98::BoardChoice::Hpf);
  const auto& board = board_of<pc98::HpfBoard>(m);
  hpf::write_mode(0xC0);
  EXPECT_EQ(board.ee(), 0xC0);
  struct Step {
    uint8_t clear, set, control;
  } steps[] = {{0x00, 0x80, 0x80}, {0x30, 0x10, 0x90}, {0x00, 0x45, 0xD5},
               {0x04, 0x00, 0xD1}, {0xF1, 0x00, 0x00}};
  for (const Step& s : steps) {
    hpf::modify_control(s.clear, s.set);
    EXPECT_EQ(board.control(), s.control) << int(s.clear) << " " << int(s.set);
    EXPECT_EQ(hpf::read_control(), s.control);
  }
  // A word reaches D1h beside the control.
  hpf::write_control_word(0x1294);
  EXPECT_EQ(board.control(), 0x94);
  EXPECT_EQ(board.d1(), 0x12);
  EXPECT_EQ(hpf::read_control_word(), 0x1294);

  EXPECT_EQ(hpf::read_d3(), 0x80);  // its power-up value
  hpf::modify_d3(0x80, 0x01);
  EXPECT_EQ(board.d3(), 0x01);

  hpf::set_x(0x186);
  hpf::set_y(0x191);
  EXPECT_EQ(board.x(), 0x186);
  EXPECT_EQ(board.y(), 0x191);
}

TEST(BoardPorts, HpfColoursReachTheFrameTheRegistersAndTheScreen) {
  Machine& m = start(pc98::BoardChoice::Hpf, 0x00);
  const auto& board = board_of<pc98::HpfBoard>(m);
  hpf::modify_control(0, hpf_showing);
  ASSERT_TRUE(board.shows_picture());
  hpf_pixel(5, 7, {1, 2, 3});
  hpf_pixel(639, 399, {9, 8, 7});
  EXPECT_EQ(frame_pixel(board, 5, 7), (Rgb{1, 2, 3}));
  EXPECT_EQ(screen_pixel(m, 639, 399), (Rgb{9, 8, 7}));

  // Line 193h through the green port: registers, not pixels.
  hpf_pixel(0x90, hpf::green_register_line, {0, 0x5A, 0});
  EXPECT_EQ(board.green_register(0x90), 0x5A);

  // In clear mode a red write sets the whole pixel, and line 191h through
  // the red port is registers.
  hpf::modify_control(0, 0x04);
  hpf::set_x(5);
  hpf::set_y(7);
  hpf::write_red(0x40);
  EXPECT_EQ(frame_pixel(board, 5, 7), (Rgb{0x40, 0x40, 0x40}));
  hpf::set_x(0x184);
  hpf::set_y(hpf::red_register_line);
  hpf::write_red(0x33);
  EXPECT_EQ(board.red_register(0x184), 0x33);

  // With the frame memory closed the colour ports leave it as it is.
  hpf::modify_control(0x44, 0);
  hpf_pixel(5, 7, {1, 2, 3});
  EXPECT_EQ(frame_pixel(board, 5, 7), (Rgb{0x40, 0x40, 0x40}));
}

TEST(BoardPorts, HpfDisplayStartWaitsForTheBlankAndMovesThePicture) {
  Machine& m = start(pc98::BoardChoice::Hpf, 0x00);
  hpf::modify_control(0, hpf_showing);
  for (uint16_t line : {0, 299, 300}) hpf_pixel(10, line, {static_cast<uint8_t>(line), 1, 2});
  // Begin just as a vertical blank begins: the writes have to wait for its
  // end.
  m.pass_time(m.clock().next_retrace() - m.clock().now - 2 * Clock::port_access_time);
  const uint64_t blank_end = m.clock().next_retrace() + Clock::blank_time;
  hpf::set_display_start(300);
  EXPECT_GE(m.clock().now, blank_end);
  const auto& board = board_of<pc98::HpfBoard>(m);
  EXPECT_EQ(board.display_start(), 300);
  EXPECT_EQ(board.y(), hpf::green_register_line);  // the address the rows must set again
  EXPECT_EQ(screen_pixel(m, 10, 0).r, 300 & 0xFF);
  EXPECT_EQ(screen_pixel(m, 10, 399).r, 299 & 0xFF);
  EXPECT_EQ(screen_pixel(m, 10, 100), (Rgb{0, 1, 2}));  // line 0
}

TEST(BoardPorts, SpfRegistersPixelsBlocksAndThePictureSwitch) {
  Machine& m = start(pc98::BoardChoice::Spf);
  const auto& board = board_of<pc98::SpfBoard>(m);
  spf::write_register(0x1E, 0x8C);
  spf::write_register(0x02, 0x11);
  EXPECT_EQ(board.register_value(0x1E), 0x8C);
  EXPECT_EQ(board.register_value(0x02), 0x11);

  spf::set_y(399);
  for (uint16_t x = 630; x < 640; ++x) {
    spf::set_x(x);
    spf::write_red(10);
    spf::write_green(20);
    spf::write_blue(30);
  }
  EXPECT_EQ(board.y(), 399);
  spf::set_x(632);
  spf::write_block(0x0000);  // pixels 632-635
  spf::set_x(636);
  spf::write_block(0x0000);  // 636-639, and nothing past the right edge
  EXPECT_EQ(frame_pixel(board, 631, 399), (Rgb{10, 20, 30}));
  EXPECT_EQ(frame_pixel(board, 632, 399), (Rgb{0, 0, 0}));
  EXPECT_EQ(frame_pixel(board, 639, 399), (Rgb{0, 0, 0}));

  // The switch: the board's picture, or the PC-9801's (graphics off:
  // black).
  struct Case {
    bool on;
    Rgb shown;
  } cases[] = {{true, {10, 20, 30}}, {false, {0, 0, 0}}, {true, {10, 20, 30}}};
  for (const Case& c : cases) {
    spf::show_board_picture(c.on);
    EXPECT_EQ(board.shows_picture(), c.on);
    EXPECT_EQ(screen_pixel(m, 630, 399), c.shown) << c.on;
  }
}

TEST(BoardPorts, ShazouRegistersDataAndDisplayStart) {
  Machine& m = start(pc98::BoardChoice::Shazou);
  const auto& board = board_of<pc98::ShazouBoard>(m);
  shazou::write_control(0x0080);
  shazou::write_d8(0x1234);
  EXPECT_EQ(shazou::read_control(), 0x0080);
  EXPECT_EQ(board.d8(), 0x1234);

  // The data port takes red, green, blue, then moves to the next pixel; a
  // new address starts at red again.
  shazou::set_x(638);
  shazou::set_y(399);
  for (uint8_t v : {1, 2, 3, 4, 5}) shazou::write_data(v);
  shazou::set_y(0);
  shazou::set_x(0);
  for (uint8_t v : {7, 8, 9}) shazou::write_data(v);
  EXPECT_EQ(frame_pixel(board, 638, 399), (Rgb{1, 2, 3}));
  EXPECT_EQ(frame_pixel(board, 639, 399), (Rgb{4, 5, 0}));
  EXPECT_EQ(frame_pixel(board, 0, 0), (Rgb{7, 8, 9}));
  EXPECT_EQ(board.x(), 1);

  shazou::write_control(shazou::read_control() | pc98::ShazouBoard::picture_shown);
  shazou::set_display_start(399);
  EXPECT_EQ(board.display_start(), 399);
  EXPECT_EQ(screen_pixel(m, 638, 0), (Rgb{1, 2, 3}));  // line 399 on top
  EXPECT_EQ(screen_pixel(m, 0, 1), (Rgb{7, 8, 9}));    // then line 0
}

// The samples of two pixels.
constexpr uint8_t two_reds[] = {0x10, 0x11}, two_greens[] = {0x20, 0x21},
                  two_blues[] = {0x30, 0x31}, two_zeros[2] = {};
constexpr uint16_t two_blocks[2] = {};

TEST(BoardPorts, EachLoopIsTheWritesItStandsFor) {
  struct Case {
    pc98::BoardChoice board;
    void (*loop)();
    std::vector<std::string> writes;
  } cases[] = {
      {pc98::BoardChoice::Hpf, [] { hpf::write_pixels(0x27F, two_reds, two_greens, two_blues, 2); },
       {"outw d4 027f", "out d8 10", "out da 20", "out dc 30", "outw d4 0280", "out d8 11",
        "out da 21", "out dc 31"}},
      {pc98::BoardChoice::Hpf, [] { hpf::write_reds(638, two_zeros, 2); },
       {"outw d4 027e", "out d8 00", "outw d4 027f", "out d8 00"}},
      {pc98::BoardChoice::Spf, [] { spf::write_pixels(0, two_reds, two_greens, two_blues, 2); },
       {"outw d4 0000", "out d8 10", "out da 20", "out dc 30", "outw d4 0001", "out d8 11",
        "out da 21", "out dc 31"}},
      {pc98::BoardChoice::Spf, [] { spf::write_blocks(398, two_blocks, 2); },
       {"outw d6 018e", "outw d8 0000", "outw d6 018f", "outw d8 0000"}},
      {pc98::BoardChoice::Shazou,
       [] { shazou::write_pixels(5, two_reds, two_greens, two_blues, 2); },
       {"outw d4 0005", "out d0 10", "out d0 20", "out d0 30", "outw d4 0006", "out d0 11",
        "out d0 21", "out d0 31"}},
  };
  for (const Case& c : cases) {
    Machine& m = start(c.board);
    m.record(true);
    c.loop();
    std::vector<std::string> recorded;
    for (const pc98::BusEvent& e : m.recorded()) recorded.push_back(to_string(e));
    EXPECT_EQ(recorded, c.writes);
  }
}
