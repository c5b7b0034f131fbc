// The vertical retrace and the interrupt controller: the handler runs only
// while it is unmasked and armed, and only as long as it ends each
// interrupt the way the controller needs.
#include "platform/pc98/interrupt_controller.h"

#include <gtest/gtest.h>

#include "platform/dos/interrupts.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

namespace {

using pc98::Clock;
using pc98::Machine;

unsigned handler_runs;
bool handler_ends_interrupt, handler_rearms;

void counting_handler() {
  ++handler_runs;
  if (handler_ends_interrupt) pc98::machine().out(0x00, 0x20);
  if (handler_rearms) pc98::machine().out(0x64, 0);
}

Machine& start() {
  handler_runs = 0;
  Machine& m = pc98::restart_machine(pc98::Settings{});
  write_vector_table(0x0A, counting_handler);
  return m;
}

void frames(Machine& m, int n) { m.pass_time(n * Clock::retrace_period); }

}  // namespace

TEST(Retrace, ComesAt56Point4Hz) {
  Machine& m = start();
  m.pass_time(1000000000);
  EXPECT_EQ(m.retraces(), 56u);
  m.pass_time(9000000000);
  EXPECT_EQ(m.retraces(), 564u);
}

TEST(Retrace, InterruptsOnlyWhileUnmaskedArmedAndEnded) {
  struct Case {
    bool unmask, arm, ends, rearms;
    unsigned runs;  // in ten frames
  } cases[] = {
      {false, true, true, true, 0},  // masked
      {true, false, true, true, 0},  // never armed
      {true, true, true, false, 1},  // not armed again
      {true, true, false, true, 1},  // still in service
      {true, true, true, true, 10},
  };
  for (const Case& c : cases) {
    Machine& m = start();
    handler_ends_interrupt = c.ends;
    handler_rearms = c.rearms;
    if (c.unmask) m.out(0x02, m.in(0x02) & ~0x04);
    if (c.arm) m.out(0x64, 0);
    frames(m, 10);
    EXPECT_EQ(handler_runs, c.runs) << c.unmask << c.arm << c.ends << c.rearms;
    EXPECT_EQ(m.interrupts_delivered(), c.runs);
  }
}

TEST(Retrace, ARequestWhileMaskedWaitsForTheUnmask) {
  Machine& m = start();
  handler_ends_interrupt = handler_rearms = true;
  m.out(0x64, 0);
  frames(m, 3);
  EXPECT_EQ(handler_runs, 0u);
  EXPECT_EQ(m.interrupts().requests(), 0x04);
  m.out(0x02, 0xF8);
  EXPECT_EQ(handler_runs, 1u);  // delivered by the unmask itself
}

TEST(Retrace, ControllerRegistersThroughPort00) {
  Machine& m = start();
  handler_ends_interrupt = false;
  handler_rearms = false;
  m.out(0x02, 0xF8);
  m.out(0x64, 0);
  frames(m, 1);
  ASSERT_EQ(handler_runs, 1u);
  m.out(0x00, 0x0B);
  EXPECT_EQ(m.in(0x00), 0x04);  // in service
  m.out(0x00, 0x0A);
  EXPECT_EQ(m.in(0x00), 0x00);  // no request
  m.out(0x00, 0x63);            // specific end of level 3: not this one
  EXPECT_EQ(m.interrupts().in_service(), 0x04);
  m.out(0x00, 0x62);
  EXPECT_EQ(m.interrupts().in_service(), 0x00);
}

TEST(Retrace, StatusPortsShowTheVerticalBlank) {
  Machine& m = start();
  m.pass_time(Clock::retrace_period - m.clock().now);
  EXPECT_EQ(m.in(0x60), 0x24);
  EXPECT_EQ(m.in(0xA0) & 0x20, 0x20);
  m.pass_time(Clock::blank_time);
  EXPECT_EQ(m.in(0x60), 0x04);
  EXPECT_EQ(m.in(0xA0) & 0x20, 0);
}
