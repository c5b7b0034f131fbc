// The HPF board.
//
//   EEh       byte, written C0h at set-up (kept, no effect)
//   D0h       control: bit 0 board on, bit 2 clear mode, bits 4-5 01 picture
//             out, bit 6 frame memory open, bit 7 board enabled. The board's
//             picture shows while bits 7 and 0 are set, bits 4-5 are 01 and
//             bit 7 of D3h is clear.
//   D1h       kept, no effect (a word write to D0h reaches it)
//   D3h       bit 7 passes the PC-9801's picture through; its power-up value
//             is PC98_HPF_D3
//   D4h/D6h   X / Y address (words, or bytes low and high)
//   D8h/DAh/DCh  red / green / blue of the pixel at (X, Y), frame memory only
//             while bit 6 of D0h is set; in clear mode a red write sets all
//             three
//
// Registers beyond the picture are addressed like pixels: line 193h, X
// 80h-A1h through the green port (X 86h and 87h: low and high byte of the
// display start), and line 191h, X 180h-188h through the red port in clear
// mode.
#pragma once

#include <array>

#include "platform/pc98/board.h"

namespace pc98 {

class HpfBoard : public Board {
 public:
  explicit HpfBoard(uint8_t d3) : d3_(d3) {}

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  const char* name() const override { return "HPF"; }
  bool shows_picture() const override;
  const FrameMemory& frame() const override { return frame_; }
  uint16_t display_start() const override {
    return static_cast<uint16_t>(green_registers_[6] | green_registers_[7] << 8);
  }

  uint8_t control() const { return control_; }
  uint8_t d1() const { return d1_; }
  uint8_t d3() const { return d3_; }
  uint8_t ee() const { return ee_; }
  uint16_t x() const { return x_; }
  uint16_t y() const { return y_; }
  uint8_t green_register(int x) const { return green_registers_[x - 0x80]; }
  uint8_t red_register(int x) const { return red_registers_[x - 0x180]; }

 private:
  void write_colour(int component, uint8_t value);

  FrameMemory frame_{400};
  uint8_t ee_ = 0, control_ = 0, d1_ = 0, d3_;
  uint16_t x_ = 0, y_ = 0;
  std::array<uint8_t, 0xA2 - 0x80> green_registers_ = {};
  std::array<uint8_t, 0x189 - 0x180> red_registers_ = {};
};

}  // namespace pc98
