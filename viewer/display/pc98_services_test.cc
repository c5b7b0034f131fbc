// The PC-9801 services' traffic, value by value, as the machine records it.
#include "viewer/display/pc98_services.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

namespace {

class Services : public testing::Test {
 protected:
  pc98::Machine& start(uint8_t port31 = 0x00) {
    pc98::Settings s;
    s.system_port = port31;
    pc98::Machine& m = pc98::restart_machine(s);
    m.record(true);
    return m;
  }
  static std::vector<std::string> traffic() {
    std::vector<std::string> out;
    for (const auto& e : pc98::machine().recorded()) out.push_back(to_string(e));
    pc98::machine().clear_recording();
    return out;
  }
  void TearDown() override { write_vector_table(ctrl_break_vector, nullptr); }
};

void no_handler() {}

InterruptHandler saved_vector;
int16_t flips;

void flipping_handler() {
  ++flips;
  select_shown_page(flips & 1);
  retrace_handler_duties(saved_vector);
}

}  // namespace

TEST_F(Services, EachOperationIsItsPortsAndCalls) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    std::vector<std::string> traffic;
  } cases[] = {
      {"set_analog_mode", set_analog_mode, {"out 6a 01"}},
      {"set_graphics_mode", set_graphics_mode, {"int 18 ah=42 ch=c0"}},
      {"graphics_on", graphics_on, {"int 18 ah=40"}},
      {"graphics_off", graphics_off, {"int 18 ah=41"}},
      {"text_on", text_on, {"int 18 ah=0c"}},
      {"text_off", text_off, {"int 18 ah=0d"}},
      {"select_draw_page", [] { select_draw_page(1); }, {"out a6 01"}},
      {"select_shown_page", [] { select_shown_page(1); }, {"out a4 01"}},
      {"set_palette", [] { set_palette(5, 1, 2, 3); },
       {"out a8 05", "out aa 02", "out ac 01", "out ae 03"}},
      {"enter_256_colour_mode", enter_256_colour_mode,
       {"out c06 d8", "out 6a 01", "out 6a 02"}},
      {"leave_256_colour_mode", leave_256_colour_mode,
       {"out c06 4d", "out c07 4d", "out 6a 01"}},
      {"hook_ctrl_break", [] { hook_ctrl_break(no_handler); }, {"int 21 ah=25 al=23"}},
      {"hook_retrace", [] { saved_vector = hook_retrace(no_handler); },
       {"int 21 ah=35 al=0a", "int 21 ah=25 al=0a", "in 02 fc", "out 02 f8", "out 64 00"}},
      {"unhook_retrace", [] { unhook_retrace(saved_vector); }, {"int 21 ah=25 al=0a"}},
  };
  start();
  for (const Case& c : cases) {
    c.operation();
    EXPECT_EQ(traffic(), c.traffic) << c.name;
  }
  const pc98::Machine& m = pc98::machine();
  EXPECT_FALSE(m.text().shown());  // text_off came last
  EXPECT_FALSE(m.graphics().display_on());
  EXPECT_EQ(m.graphics().shown_page(), 1);
  EXPECT_EQ(m.graphics().palette16(5).g, 2);
  EXPECT_EQ(saved_vector, pc98::bios_retrace_handler);
  EXPECT_EQ(read_vector_table(0x0A), pc98::bios_retrace_handler);
  EXPECT_EQ(m.interrupts().mask() & 0x04, 0);  // left clear
}

TEST_F(Services, GdcScrollSendsItsEightBytes) {
  struct Case {
    uint8_t port31;
    int16_t s;
    const char* bytes;
  } cases[] = {
      {0x00, 0, "00 00 00 59 00 00 00 40"},   {0x80, 0, "00 00 00 19 00 00 00 00"},
      {0x00, 1, "28 00 f0 58 00 00 10 40"},   {0x80, 1, "28 00 f0 18 00 00 10 00"},
      {0x00, 199, "18 1f 90 4c 00 00 70 4c"}, {0x80, 199, "18 1f 90 0c 00 00 70 0c"},
      {0x00, 399, "58 3e 10 40 00 00 f0 58"}, {0x80, 399, "58 3e 10 00 00 00 f0 18"},
  };
  for (const Case& c : cases) {
    pc98::Machine& m = start(c.port31);
    const uint8_t flag = read_scroll_flag();
    EXPECT_EQ(flag, c.port31 ? 0x00 : 0x40);
    gdc_scroll(c.s, flag);
    std::vector<std::string> expected = {std::string("in 31 ") + (c.port31 ? "80" : "00"),
                                         "out a2 70"};
    for (int i = 0; i < 8; ++i) expected.push_back("out a0 " + std::string(c.bytes + 3 * i, 2));
    EXPECT_EQ(traffic(), expected) << c.s << " " << int(c.port31);
    // What the GDC makes of them: lines s..399, then 0..s-1.
    EXPECT_EQ(m.graphics().display_area(0).start, 40u * c.s);
    EXPECT_EQ(m.graphics().display_area(0).lines, 400 - c.s);
    EXPECT_EQ(m.graphics().display_area(1).lines, c.s);
    EXPECT_EQ(m.graphics().display_area(0).image, m.graphics().mixed_mode());
  }
}

TEST_F(Services, RetraceHandlerDutiesKeepTheInterruptsComing) {
  pc98::Machine& m = start();
  flips = 0;
  saved_vector = hook_retrace(flipping_handler);
  traffic();
  m.pass_time(m.clock().next_retrace() - m.clock().now);
  const std::vector<std::string> one_interrupt = {
      "irq 0a",    "out a4 01",  // the handler's own work
      "out 00 20",               // the saved handler: the ROM's end of interrupt
      "out 00 0b", "in 00 00",   // nothing else in service: no second end
      "out 64 00"};
  EXPECT_EQ(traffic(), one_interrupt);
  m.pass_time(10 * pc98::Clock::retrace_period);
  EXPECT_EQ(flips, 11);
  unhook_retrace(saved_vector);
  m.pass_time(10 * pc98::Clock::retrace_period);
  EXPECT_EQ(flips, 11);
  EXPECT_EQ(m.interrupts().in_service(), 0);
}
