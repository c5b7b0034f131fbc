// The PC-9801 graphics and system services the display modules rely on,
// each as the system's own code: the port writes, BIOS and DOS calls it is
// made of. They reach the machine only through the platform's primitives.
//
// Beside these the modules use directly:
//   platform/pc98/io.h        inp, outp, inpw, outpw; far_pointer for the
//                             plane window (segments below)
//   platform/pc98/key_codes.h the key codes read_key_code gives
//   platform/dos/far_heap.h   far_free_size, far_allocate, far_release
//   platform/dos/console.h    console_line ("write X as a line")
//   platform/dos/dos_services.h  dos_exit
#pragma once

#include <cstdint>

#include "platform/dos/interrupts.h"
#include "platform/pc98/key_codes.h"

// Plane window segments: colour index bits 0-3 of the drawing page.
constexpr uint16_t plane_segments[4] = {0xA800, 0xB000, 0xB800, 0xE000};
constexpr uint16_t plane_line_bytes = 80;  // line L at offset 80 L
constexpr uint16_t plane_words = 16384;    // clearing writes this many zero words

// Console sequences of the PC-9801 console.
inline constexpr char clear_text_screen[] = "\x1b[2J";
inline constexpr char hide_cursor[] = "\x1b[>5h";
inline constexpr char hide_function_keys[] = "\x1b[>1h";
inline constexpr char show_cursor_and_function_keys[] = "\x1b[>5l\x1b[m\x1b[>1l";

// 0x01 to mode port 0x6A: 16-colour analog palette mode.
void set_analog_mode();
// INT 18h AH=0x42, CH=0xC0: 640x400 graphics.
void set_graphics_mode();
// INT 18h AH=0x40 / 0x41 / 0x0C / 0x0D.
void graphics_on();
void graphics_off();
void text_on();
void text_off();
// n (0 or 1) to port 0xA6: the plane window addresses page n.
void select_draw_page(int16_t n);
// n to port 0xA4: page n is displayed.
void select_shown_page(int16_t n);
// 0xA8 <- i, 0xAA <- g, 0xAC <- r, 0xAE <- b.
void set_palette(uint8_t i, uint8_t r, uint8_t g, uint8_t b);

// The byte F of gdc_scroll: 0x40 when bit 7 of system port 0x31 reads 0,
// else 0. Read once and kept (the scroll ring's scroll_flag).
uint8_t read_scroll_flag();
// Command 0x70 to port 0xA2, then eight parameter bytes to port 0xA0: the
// screen shows lines s..399, then 0..s-1. s in 0..399.
void gdc_scroll(int16_t s, uint8_t scroll_flag);

// 386M mode: 0xD8 to port 0x0C06, set_analog_mode, 0x02 to port 0x6A; and
// back: 0x4D to ports 0x0C06 and 0x0C07, set_analog_mode.
void enter_256_colour_mode();
void leave_256_colour_mode();

// INT 18h AH=0x00: waits for a key.
struct KeyCode {
  uint8_t key_code;        // AH: key_up, key_down... (platform/pc98/key_codes.h)
  uint8_t character_code;  // AL: 0x1B Esc, 0x20 space, 0x0D Return
};
KeyCode read_key_code();
// DOS INT 21h AH=0x07: waits for one key, no echo; the character code.
uint8_t wait_key();

// Saves vector 0x0A, installs handler, clears bit 2 at port 0x02 (the
// retrace interrupt unmasked) and writes 0 to port 0x64 (armed). Returns
// the saved vector, which the handler's duties and unhook_retrace need.
InterruptHandler hook_retrace(InterruptHandler handler);
// Reinstalls the saved vector; the mask bit is left clear.
void unhook_retrace(InterruptHandler saved);
// What the retrace handler does after its own work: calls the saved
// handler as an interrupt; 0x0B to port 0x00 and reads port 0x00; when the
// value AND 0xFB is not 0, 0x20 to port 0x00; 0 to port 0x64 (re-armed).
void retrace_handler_duties(InterruptHandler saved);

// Installs the DOS Ctrl-Break handler (INT 23h). The handler must not
// return: it restores the screen and ends the program with dos_exit.
void hook_ctrl_break(InterruptHandler handler);
