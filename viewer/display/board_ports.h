// The port operations of the three full-colour boards, HPF, SPF and "写像",
// as the board displays use them. Numbers are the boards' ports; a word is
// a 16-bit access, the low byte at the port and the high byte at port + 1.
#pragma once

#include <cstdint>

#include "platform/pc98/hpf_port_bits.h"

// The meaning of the HPF board's bits and register lines:
// platform/pc98/hpf_port_bits.h.
namespace hpf {

constexpr uint16_t mode_port = 0xEE;     // C0h as the first step of set-up
constexpr uint16_t control_port = 0xD0;  // bits changed by read-modify-write
constexpr uint16_t d3_port = 0xD3;
constexpr uint16_t x_port = 0xD4, y_port = 0xD6;
constexpr uint16_t red_port = 0xD8, green_port = 0xDA, blue_port = 0xDC;
constexpr uint16_t text_gdc_status = 0x60;  // bit 5 polled

void write_mode(uint8_t value);
uint8_t read_control();
// One byte read of D0h, the bits of clear cleared and those of set set, one
// byte write.
void modify_control(uint8_t clear, uint8_t set);
uint16_t read_control_word();
void write_control_word(uint16_t value);
uint8_t read_d3();
void modify_d3(uint8_t clear, uint8_t set);

void set_x(uint16_t x);  // word to D4h
void set_y(uint16_t y);  // word to D6h
void write_red(uint8_t value);
void write_green(uint8_t value);
void write_blue(uint8_t value);
// For i = 0 .. count - 1: X <- first_x + i, then red[i], green[i] and
// blue[i] to the colour ports, as one loop (outs_addressed).
void write_pixels(uint16_t first_x, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  uint16_t count);
// For i = 0 .. count - 1: X <- first_x + i, then reds[i] to the red port.
void write_reds(uint16_t first_x, const uint8_t* reds, uint16_t count);

// Y <- 193h, X <- 86h, wait until bit 5 of port 60h reads 0, low byte of s
// to the green port; X <- 87h, wait again, the high byte. Line s becomes
// the top line; the Y address is left at 193h.
void set_display_start(uint16_t s);

}  // namespace hpf

namespace spf {

constexpr uint16_t index_port = 0xD0, value_port = 0xD2;
constexpr uint16_t x_port = 0xD4, y_port = 0xD6;
constexpr uint16_t red_port = 0xD8, green_port = 0xDA, blue_port = 0xDC;
constexpr uint16_t picture_port = 0xDE;

// The index to D0h, then the value to D2h.
void write_register(uint8_t index, uint8_t value);
void set_x(uint16_t x);
void set_y(uint16_t y);
void write_red(uint8_t value);
void write_green(uint8_t value);
void write_blue(uint8_t value);
void write_pixels(uint16_t first_x, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  uint16_t count);  // as hpf::write_pixels
// A word to D8h: 0000h clears pixels X..X+3 of line Y.
void write_block(uint16_t value);
// For i = 0 .. count - 1: Y <- first_y + i, then the word blocks[i] to D8h,
// as one loop.
void write_blocks(uint16_t first_y, const uint16_t* blocks, uint16_t count);
// 1 to DEh: the board's picture is shown; 0: the PC-9801's.
void show_board_picture(bool on);

}  // namespace spf

namespace shazou {

constexpr uint16_t data_port = 0xD0;  // bytes: red, green, blue; then X + 1
constexpr uint16_t control_port = 0xD2;
constexpr uint16_t x_port = 0xD4, y_port = 0xD6;
constexpr uint16_t d8_port = 0xD8;
constexpr uint16_t display_start_port = 0xDA;

uint16_t read_control();
void write_control(uint16_t value);
void write_d8(uint16_t value);
void set_x(uint16_t x);
void set_y(uint16_t y);
void write_data(uint8_t value);
// count bytes to D0h in one string output.
void write_data_run(const uint8_t* bytes, uint16_t count);
// For i = 0 .. count - 1: X <- first_x + i, then red[i], green[i] and
// blue[i] to the data port, as one loop.
void write_pixels(uint16_t first_x, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  uint16_t count);
// The word s to DAh: line s becomes the top line.
void set_display_start(uint16_t s);

}  // namespace shazou
