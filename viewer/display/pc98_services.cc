// The PC-9801 services as port writes, BIOS and DOS calls.
#include "viewer/display/pc98_services.h"

#include "platform/dos/dos_services.h"
#include "platform/pc98/io.h"

namespace {

constexpr uint16_t pic_command = 0x00, pic_mask = 0x02, retrace_rearm = 0x64;
constexpr uint16_t system_port = 0x31, mode_port = 0x6A;
constexpr uint16_t gdc_parameter = 0xA0, gdc_command = 0xA2;
constexpr uint16_t shown_page_port = 0xA4, draw_page_port = 0xA6;
constexpr uint16_t palette_index = 0xA8, palette_green = 0xAA, palette_red = 0xAC,
                   palette_blue = 0xAE;
constexpr uint16_t mode_256_a = 0x0C06, mode_256_b = 0x0C07;
constexpr uint8_t retrace_vector = 0x0A;

// Only set_graphics_mode passes a CH; the other calls send 0 there.
void bios(uint8_t ah, uint8_t ch = 0) {
  Registers regs;
  regs.ah = ah;
  regs.ch = ch;
  int18(regs);
}

}  // namespace

void set_analog_mode() { outp(mode_port, 0x01); }
void set_graphics_mode() { bios(0x42, 0xC0); }
void graphics_on() { bios(0x40); }
void graphics_off() { bios(0x41); }
void text_on() { bios(0x0C); }
void text_off() { bios(0x0D); }

void select_draw_page(int16_t n) { outp(draw_page_port, static_cast<uint8_t>(n)); }
void select_shown_page(int16_t n) { outp(shown_page_port, static_cast<uint8_t>(n)); }

// The index goes out first because it selects the entry the three component writes change. Values
// pass through as given, so a caller in 256-colour mode exchanges the nibbles beforehand.
void set_palette(uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
  outp(palette_index, i);
  outp(palette_green, g);
  outp(palette_red, r);
  outp(palette_blue, b);
}

uint8_t read_scroll_flag() { return (inp(system_port) & 0x80) ? 0x00 : 0x40; }

void gdc_scroll(int16_t s, uint8_t scroll_flag) {
  // 16-bit as on the machine: 40 s stays below 16000 for s up to 399.
  const uint16_t start = static_cast<uint16_t>(40 * s);
  const int16_t rest = static_cast<int16_t>(400 - s);
  outp(gdc_command, 0x70);
  outp(gdc_parameter, start & 0xFF);
  outp(gdc_parameter, start >> 8);
  outp(gdc_parameter, static_cast<uint8_t>(rest % 16 * 16));
  // A length of at most 400 gives 25 here at most, so adding the flag's 40h never carries into the
  // length bits.
  outp(gdc_parameter, static_cast<uint8_t>(rest / 16 + scroll_flag));
  outp(gdc_parameter, 0);
  outp(gdc_parameter, 0);
  outp(gdc_parameter, static_cast<uint8_t>(s % 16 * 16));
  outp(gdc_parameter, static_cast<uint8_t>(s / 16 + scroll_flag));
}

void enter_256_colour_mode() {
  outp(mode_256_a, 0xD8);
  set_analog_mode();
  outp(mode_port, 0x02);
}

// set_analog_mode comes last, so the screen is left in 16-colour analog mode.
void leave_256_colour_mode() {
  outp(mode_256_a, 0x4D);
  outp(mode_256_b, 0x4D);
  set_analog_mode();
}

KeyCode read_key_code() {
  Registers regs;
  regs.ah = 0x00;
  int18(regs);
  return {regs.ah, regs.al};
}

uint8_t wait_key() {
  Registers regs;
  regs.ah = 0x07;
  int21(regs);
  return regs.al;
}

InterruptHandler hook_retrace(InterruptHandler handler) {
  // The old vector has to be read before it is replaced. The new handler is in place before the
  // mask bit is cleared and the retrace armed, so the first interrupt let through already reaches
  // it.
  InterruptHandler saved = get_vector(retrace_vector);
  set_vector(retrace_vector, handler);
  outp(pic_mask, inp(pic_mask) & ~0x04);
  outp(retrace_rearm, 0);
  return saved;
}

void unhook_retrace(InterruptHandler saved) { set_vector(retrace_vector, saved); }

void retrace_handler_duties(InterruptHandler saved) {
  call_interrupt(saved);
  // 0Bh makes the next read of this port give the interrupt controller's in-service bits. Bit 2 is
  // left out of the test, so the retrace's own level alone brings no end-of-interrupt from here.
  outp(pic_command, 0x0B);
  if (inp(pic_command) & 0xFB) outp(pic_command, 0x20);
  outp(retrace_rearm, 0);
}

void hook_ctrl_break(InterruptHandler handler) { set_vector(ctrl_break_vector, handler); }
