// The machine as a whole: the bus and its records, far memory, the monitor's
// choice of picture and the key wait's snapshots.
#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/pc98/io.h"
#include "platform/pc98/monitor.h"
#include "tests/support/test_support.h"

namespace {

using pc98::Clock;
using pc98::Machine;

std::vector<std::string> strings(const std::vector<pc98::BusEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(to_string(e));
  return out;
}

}  // namespace

TEST(Machine, RecordsTheTrafficAsItIsMade) {
  pc98::Settings s;
  s.board = pc98::BoardChoice::Hpf;
  TempDir dir;
  s.trace = dir.file("trace.txt");
  Machine& m = pc98::restart_machine(s);
  m.record(true);
  outp(0xA6, 1);
  outpw(0xD4, 0x0186);
  inp(0xD3);
  inpw(0xD0);
  inp(0x1234);  // nothing there
  Registers mode;
  mode.ah = 0x42;
  mode.ch = 0xC0;
  int18(mode);
  Registers off;
  off.ah = 0x41;
  int18(off);
  const std::vector<std::string> expected = {
      "out a6 01", "outw d4 0186", "in d3 80", "inw d0 0000", "in 1234 ff",
      "int 18 ah=42 ch=c0", "int 18 ah=41"};
  EXPECT_EQ(strings(m.recorded()), expected);
  // The same lines in PC98_TRACE's file once the machine ends.
  pc98::restart_machine(pc98::Settings{});
  std::string text = read_file(s.trace);
  std::string lines;
  for (const auto& e : expected) lines += e + "\n";
  EXPECT_EQ(text, lines);
}

TEST(Machine, WordAccessesSplitForByteDevices) {
  pc98::Settings s;
  s.board = pc98::BoardChoice::Hpf;
  Machine& m = pc98::restart_machine(s);
  m.out_word(0xD0, 0x1244);  // D0h and D1h
  EXPECT_EQ(m.in(0xD0), 0x44);
  EXPECT_EQ(m.in(0xD1), 0x12);
  EXPECT_EQ(m.in_word(0xD0), 0x1244);
  m.out_word(0xA4, 0x0101);  // A5h has nothing: only the shown page changes
  EXPECT_EQ(m.graphics().shown_page(), 1);
}

TEST(Machine, FarPointersReachTheUpperMemory) {
  Machine& m = pc98::restart_machine(pc98::Settings{});
  EXPECT_EQ(far_pointer(0xA800, 0x8000), far_pointer(0xB000, 0));
  EXPECT_EQ(far_pointer(0xE000, 0x10), far_pointer(0xE001, 0));
  far_pointer(0xE000, 0)[0] = 0x80;  // plane 3: index 8 at the top left
  EXPECT_EQ(m.graphics().pixel(0, 0, 0), 8);
}

TEST(Machine, TimePassesWithEveryStep) {
  Machine& m = pc98::restart_machine(pc98::Settings{});
  outp(0xA4, 0);
  EXPECT_EQ(m.clock().now, Clock::port_access_time);
  Registers on;
  on.ah = 0x40;
  int18(on);
  EXPECT_EQ(m.clock().now, Clock::port_access_time + Clock::bios_call_time);
}

TEST(Monitor, ShowsABoardThenGraphicsThenBlack) {
  pc98::Settings s;
  s.board = pc98::BoardChoice::Spf;
  Machine& m = pc98::restart_machine(s);
  far_pointer(0xA800, 0)[0] = 0x80;  // index 1, blue in the start-up palette
  EXPECT_EQ(pc98::monitor_frame(m)[2], 0);  // graphics off
  Registers on;
  on.ah = 0x40;
  int18(on);
  EXPECT_EQ(pc98::monitor_frame(m)[2], 255);
  m.out(0xDE, 1);  // the board's (black) picture in place of it
  EXPECT_EQ(pc98::monitor_frame(m)[2], 0);
}

TEST(Monitor, SnapshotNames) {
  EXPECT_EQ(pc98::snapshot_file_name("shot.png", 4), "shot.png");
  EXPECT_EQ(pc98::snapshot_file_name("shot-#.png", 12), "shot-12.png");
  EXPECT_EQ(pc98::snapshot_file_name("d#/s###.png", 7), "d7/s007.png");
}

TEST(Monitor, KeyWaitPassesTwoFramesAndWritesASnapshot) {
  TempDir dir;
  Machine m{pc98::Settings{}};  // a machine of the test's own, watched by its monitor
  pc98::Monitor monitor(dir.file("wait-##.png"));
  m.watch(&monitor);
  m.out(0x6A, 0x01);
  m.out(0xA8, 1);
  m.out(0xAA, 3);
  m.out(0xAC, 6);
  m.out(0xAE, 9);
  std::memset(m.memory(0xA800, 80 * 10), 0xFF, 80);  // line 10 in colour 1
  Registers on;
  on.ah = 0x40;
  m.bios_call(on);
  const uint64_t before = m.retraces();
  m.key_wait();
  m.key_wait();
  EXPECT_EQ(m.retraces(), before + 4);
  EXPECT_EQ(monitor.snapshots_written(), 2u);
  EXPECT_FALSE(file_exists(dir.file("wait-03.png")));
  Image shot = read_png(dir.file("wait-02.png"));
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 400);
  EXPECT_EQ(shot.at(0, 10)[0], 6 * 17);
  EXPECT_EQ(shot.at(639, 10)[1], 3 * 17);
  EXPECT_EQ(shot.at(0, 10)[2], 9 * 17);
  EXPECT_EQ(shot.at(0, 11)[2], 0);
}
