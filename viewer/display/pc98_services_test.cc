// The PC-9801 services, by what they leave behind: the state of the
// graphics, the text layer, the interrupt controller and the vectors, and
// the picture on the monitor.
#include "viewer/display/pc98_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/pc98/io.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/monitor.h"
#include "platform/pc98/power_up.h"

namespace {

using pc98::Machine;

// Each test powers up its own machine through start and then judges the services by that machine's
// state or by its monitor picture.
class Services : public testing::Test {
 protected:
  // port31 is what system port 31h will read; with the default 00h, bit 7 is clear and
  // read_scroll_flag gives 40h.
  static Machine& start(uint8_t port31 = 0x00) {
    pc98::Settings s;
    s.system_port = port31;
    return pc98::restart_machine(s);
  }
  // One test installs a Ctrl-Break handler, and the vector is emptied here so that it does not
  // stay behind for the next test.
  void TearDown() override { write_vector_table(ctrl_break_vector, nullptr); }
};

void no_handler() {}

// At file scope because handlers are plain function pointers and can capture nothing. It must hold
// what hook_retrace returned before flipping_handler runs, since the handler passes it on.
InterruptHandler saved_vector;
int16_t flips;

// Odd counts show page 1 and even counts page 0, so the shown page also tells whether the number
// of calls was odd.
void flipping_handler() {
  ++flips;
  select_shown_page(flips & 1);
  retrace_handler_duties(saved_vector);
}

// Line L of plane 0 carries L in its first nine pixels and a marker pixel
// after them, so that a screen row tells which line it shows.
void mark_lines() {
  uint8_t* plane = far_pointer(plane_segments[0], 0);
  for (int line = 0; line < 400; ++line) {
    const auto bits = static_cast<uint16_t>(line << 7 | 0x40);  // pixels 0-8, marker 9
    plane[line * plane_line_bytes] = static_cast<uint8_t>(bits >> 8);
    plane[line * plane_line_bytes + 1] = static_cast<uint8_t>(bits);
  }
}

// The line a screen row shows, or -1 for a black row.
int line_shown(const std::vector<uint8_t>& rgb, int y) {
  // Offset 2 is the pixel's blue byte; the marks lie in plane 0 alone, so a lit pixel has colour
  // index 1.
  auto lit = [&](int x) { return rgb[(y * pc98::monitor_width + x) * 3 + 2] != 0; };
  if (!lit(9)) return -1;
  int line = 0;
  for (int x = 0; x < 9; ++x) line = line << 1 | lit(x);
  return line;
}

}  // namespace

// The cases share one machine and run in the order listed, and some build on earlier ones:
// leave_256_colour_mode needs the mode entered, graphics_off the layer on, and unhook_retrace the
// vector that hook_retrace saved. Keep such pairs in order when adding cases.
TEST_F(Services, EachOperationSetsWhatItNames) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    std::function<void(const Machine&)> check;
  } cases[] = {
      {"set_analog_mode", set_analog_mode,
       [](const Machine& m) { EXPECT_TRUE(m.graphics().analog()); }},
      {"set_graphics_mode", set_graphics_mode,
       [](const Machine& m) {
         EXPECT_EQ(m.graphics().screen_mode(), 0xC0);
         EXPECT_EQ(m.graphics().display_area(0).lines, 400);
       }},
      {"graphics_on", graphics_on, [](const Machine& m) { EXPECT_TRUE(m.graphics().display_on()); }},
      {"text_off", text_off, [](const Machine& m) { EXPECT_FALSE(m.text().shown()); }},
      {"text_on", text_on, [](const Machine& m) { EXPECT_TRUE(m.text().shown()); }},
      {"select_draw_page", [] { select_draw_page(1); },
       [](const Machine& m) { EXPECT_EQ(m.graphics().draw_page(), 1); }},
      {"select_shown_page", [] { select_shown_page(1); },
       [](const Machine& m) { EXPECT_EQ(m.graphics().shown_page(), 1); }},
      {"set_palette", [] { set_palette(5, 1, 2, 3); },
       [](const Machine& m) {
         // Three different values, so that a component sent to another one's port would show; the
         // ports are written green, red, blue.
         const auto c = m.graphics().palette16(5);
         EXPECT_EQ(c.r, 1);
         EXPECT_EQ(c.g, 2);
         EXPECT_EQ(c.b, 3);
       }},
      {"enter_256_colour_mode", enter_256_colour_mode,
       [](const Machine& m) { EXPECT_TRUE(m.graphics().mode_256()); }},
      {"leave_256_colour_mode", leave_256_colour_mode,
       [](const Machine& m) {
         EXPECT_FALSE(m.graphics().mode_256());
         EXPECT_TRUE(m.graphics().analog());
         // Entering the mode writes only the first of these registers, while leaving it writes
         // both.
         EXPECT_EQ(m.graphics().mode_256_register(0), 0x4D);
         EXPECT_EQ(m.graphics().mode_256_register(1), 0x4D);
       }},
      {"graphics_off", graphics_off,
       [](const Machine& m) { EXPECT_FALSE(m.graphics().display_on()); }},
      {"hook_ctrl_break", [] { hook_ctrl_break(no_handler); },
       [](const Machine&) { EXPECT_EQ(read_vector_table(ctrl_break_vector), no_handler); }},
      {"hook_retrace", [] { saved_vector = hook_retrace(no_handler); },
       [](const Machine& m) {
         // Nothing has hooked the retrace on this machine before, so the saved vector must be the
         // BIOS's own.
         EXPECT_EQ(saved_vector, pc98::bios_retrace_handler);
         EXPECT_EQ(read_vector_table(0x0A), no_handler);
         EXPECT_EQ(m.interrupts().mask() & 0x04, 0);  // the retrace unmasked
         EXPECT_TRUE(m.interrupts().retrace_armed());
       }},
      {"unhook_retrace", [] { unhook_retrace(saved_vector); },
       [](const Machine& m) {
         EXPECT_EQ(read_vector_table(0x0A), pc98::bios_retrace_handler);
         EXPECT_EQ(m.interrupts().mask() & 0x04, 0);  // left clear
       }},
  };
  const Machine& m = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.operation();
    c.check(m);
  }
}

TEST_F(Services, ThePaletteAndTheDrawingPageReachTheScreen) {
  Machine& m = start();
  set_analog_mode();
  graphics_on();
  set_palette(5, 1, 2, 3);
  select_draw_page(1);
  // Index 5 (planes 0 and 2) on page 1's first pixel; page 0 stays black.
  far_pointer(plane_segments[0], 0)[0] = 0x80;
  far_pointer(plane_segments[2], 0)[0] = 0x80;
  // Drawing goes back to page 0 while page 1 is put on show, which proves that the two selections
  // are independent.
  select_draw_page(0);
  EXPECT_EQ(m.graphics().pixel(1, 0, 0), 5);
  EXPECT_EQ(m.graphics().pixel(0, 0, 0), 0);
  select_shown_page(1);
  const std::vector<uint8_t> rgb = pc98::monitor_frame(m);
  // The monitor widens a 4-bit intensity to 8 bits by multiplying by 17, so 15 would become 255.
  EXPECT_EQ(rgb[0], 1 * 17);
  EXPECT_EQ(rgb[1], 2 * 17);
  EXPECT_EQ(rgb[2], 3 * 17);
}

// The scroll values cover no wrap (0), a single line in the second area (1), a single line in the
// first (399), and a split where neither length is a multiple of 16 (199: 201 and 199 lines).
TEST_F(Services, GdcScrollShowsTheLinesFromSOn) {
  for (uint8_t port31 : {0x00, 0x80}) {
    for (int16_t s : {0, 1, 199, 399}) {
      SCOPED_TRACE(testing::Message() << "port 31h " << int(port31) << ", s " << s);
      Machine& m = start(port31);
      set_analog_mode();
      graphics_on();
      mark_lines();
      const uint8_t flag = read_scroll_flag();
      EXPECT_EQ(flag, port31 ? 0x00 : 0x40);
      gdc_scroll(s, flag);
      // Lines s..399, then 0..s-1, whichever mode the GDC is in.
      const std::vector<uint8_t> rgb = pc98::monitor_frame(m);
      for (int y : {0, 1, 399 - s, 400 - s, 398, 399}) {
        if (y == 400) continue;  // s = 0: no second area
        EXPECT_EQ(line_shown(rgb, y), (s + y) % 400) << "row " << y;
      }
    }
  }
}

TEST_F(Services, RetraceHandlerDutiesKeepTheInterruptsComing) {
  Machine& m = start();
  // The counter outlives a test, so it is reset before the handler can run.
  flips = 0;
  saved_vector = hook_retrace(flipping_handler);
  // Time advances exactly to the next retrace, which must already count: one call, and page 1 on
  // show.
  m.pass_time(m.clock().next_retrace() - m.clock().now);
  EXPECT_EQ(flips, 1);
  EXPECT_EQ(m.graphics().shown_page(), 1);
  EXPECT_EQ(m.interrupts().in_service(), 0);  // the saved ROM handler ended it
  EXPECT_TRUE(m.interrupts().retrace_armed());
  // Ten more periods must add ten calls, which depends on the handler's duties re-arming the
  // retrace every time.
  m.pass_time(10 * pc98::Clock::retrace_period);
  EXPECT_EQ(flips, 11);
  EXPECT_TRUE(m.graphics().pages_alternate());
  unhook_retrace(saved_vector);
  // Retraces go on after the unhooking, but they reach the BIOS handler again, so the count stays
  // at 11 and no interrupt is left in service.
  m.pass_time(10 * pc98::Clock::retrace_period);
  EXPECT_EQ(flips, 11);
  EXPECT_EQ(m.interrupts().in_service(), 0);
}
