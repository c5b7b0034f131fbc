// The boards' port operations, value by value, and what the boards make of
// them.
#include "viewer/display/board_ports.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/pc98/hpf_board.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

namespace {

pc98::Machine& start(pc98::BoardChoice board) {
  pc98::Settings s;
  s.board = board;
  pc98::Machine& m = pc98::restart_machine(s);
  m.record(true);
  return m;
}

// The recorded traffic, with a run of equal lines (status polls) as one
// line and a count.
std::vector<std::string> traffic() {
  std::vector<std::string> out;
  int run = 0;
  for (const auto& e : pc98::machine().recorded()) {
    std::string line = to_string(e);
    if (!out.empty() && out.back().starts_with(line)) {
      out.back() = line + " x" + std::to_string(++run + 1);
      continue;
    }
    run = 0;
    out.push_back(line);
  }
  pc98::machine().clear_recording();
  return out;
}

struct Case {
  const char* name;
  std::function<void()> operation;
  std::vector<std::string> traffic;
};

void expect_traffic(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    c.operation();
    EXPECT_EQ(traffic(), c.traffic) << c.name;
  }
}

}  // namespace

TEST(BoardPorts, HpfOperations) {
  start(pc98::BoardChoice::Hpf);
  expect_traffic({
      {"write_mode", [] { hpf::write_mode(0xC0); }, {"out ee c0"}},
      {"modify_control", [] { hpf::modify_control(0, 0x80); }, {"in d0 00", "out d0 80"}},
      {"modify_control", [] { hpf::modify_control(0x30, 0x10); }, {"in d0 80", "out d0 90"}},
      {"read_control_word", [] { hpf::read_control_word(); }, {"inw d0 0090"}},
      {"write_control_word", [] { hpf::write_control_word(0x0094); }, {"outw d0 0094"}},
      {"modify_d3", [] { hpf::modify_d3(0x80, 0); }, {"in d3 80", "out d3 00"}},
      {"set_x", [] { hpf::set_x(0x186); }, {"outw d4 0186"}},
      {"set_y", [] { hpf::set_y(0x191); }, {"outw d6 0191"}},
      {"colours", [] { hpf::write_red(1); hpf::write_green(2); hpf::write_blue(3); },
       {"out d8 01", "out da 02", "out dc 03"}},
  });
  const auto& board = dynamic_cast<const pc98::HpfBoard&>(*pc98::machine().board());
  EXPECT_EQ(board.red_register(0x186), 1);  // clear mode was on
}

TEST(BoardPorts, HpfDisplayStartWaitsForTheTextGdc) {
  pc98::Machine& m = start(pc98::BoardChoice::Hpf);
  // Begin just as a vertical blank begins: the first wait has to poll.
  m.pass_time(m.clock().next_retrace() - m.clock().now - 2 * pc98::Clock::port_access_time);
  hpf::set_display_start(0x12C);
  const std::vector<std::string> expected = {
      "outw d6 0193", "outw d4 0086",
      "in 60 24 x1612",  // bit 5 set while the blank lasts, 1.612 ms
      "in 60 04", "out da 2c", "outw d4 0087", "in 60 04", "out da 01"};
  EXPECT_EQ(traffic(), expected);
  const auto& board = dynamic_cast<const pc98::HpfBoard&>(*m.board());
  EXPECT_EQ(board.display_start(), 300);
  EXPECT_EQ(board.y(), 0x193);  // the address the rows must set again
}

TEST(BoardPorts, SpfOperations) {
  start(pc98::BoardChoice::Spf);
  expect_traffic({
      {"write_register", [] { spf::write_register(0x1E, 0x8C); }, {"out d0 1e", "out d2 8c"}},
      {"set_x", [] { spf::set_x(636); }, {"outw d4 027c"}},
      {"set_y", [] { spf::set_y(399); }, {"outw d6 018f"}},
      {"colours", [] { spf::write_red(1); spf::write_green(2); spf::write_blue(3); },
       {"out d8 01", "out da 02", "out dc 03"}},
      {"write_block", [] { spf::write_block(0); }, {"outw d8 0000"}},
      {"show", [] { spf::show_board_picture(true); }, {"out de 01"}},
      {"hide", [] { spf::show_board_picture(false); }, {"out de 00"}},
  });
}

TEST(BoardPorts, ShazouOperations) {
  start(pc98::BoardChoice::Shazou);
  expect_traffic({
      {"write_control", [] { shazou::write_control(0x0080); }, {"outw d2 0080"}},
      {"read_control", [] { EXPECT_EQ(shazou::read_control(), 0x0080); }, {"inw d2 0080"}},
      {"write_d8", [] { shazou::write_d8(0); }, {"outw d8 0000"}},
      {"set_display_start", [] { shazou::set_display_start(399); }, {"outw da 018f"}},
      {"set_x", [] { shazou::set_x(5); }, {"outw d4 0005"}},
      {"set_y", [] { shazou::set_y(511); }, {"outw d6 01ff"}},
      {"write_data", [] { shazou::write_data(7); }, {"out d0 07"}},
  });
  EXPECT_EQ(pc98::machine().board()->display_start(), 399);
}
