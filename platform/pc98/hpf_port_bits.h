// What the bits of the HPF board's control ports mean, and where its
// registers beyond the picture lie: one set of names for both sides of the
// bus, the board (hpf_board.cc, whose port map is at its top) and the HPF
// display that drives it (viewer/display).
#pragma once

#include <cstdint>

namespace hpf {

// Port D0h, changed by read-modify-write.
constexpr uint8_t board_on = 0x01;
constexpr uint8_t clear_mode = 0x04;   // a red write sets all three samples
constexpr uint8_t output_bits = 0x30;  // bits 4-5: what the board puts out
constexpr uint8_t picture_out = 0x10;  // 01 in bits 4-5: the board's picture
constexpr uint8_t frame_open = 0x40;   // the colour ports reach the frame memory
constexpr uint8_t board_enabled = 0x80;
// Port D3h.
constexpr uint8_t pass_through = 0x80;  // bit 7: the PC-9801's picture, not the board's

// Board registers beyond the picture, addressed like pixels: line 193h
// through the green port, line 191h through the red port in clear mode.
constexpr uint16_t green_register_line = 0x193;
constexpr uint16_t first_green_register = 0x80, last_green_register = 0xA1;
constexpr uint16_t display_start_x = 0x86;  // low byte; the high byte at X 87h
constexpr uint16_t red_register_line = 0x191;
constexpr uint16_t first_red_register = 0x180, last_red_register = 0x188;

}  // namespace hpf
