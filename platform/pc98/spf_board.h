// The SPF board.
//
//   D0h / D2h   register index / value (32 registers, kept)
//   D4h / D6h   X / Y address
//   D8h/DAh/DCh red / green / blue of the pixel at (X, Y)
//   D8h word    block write: pixels X to X+3 of line Y all take the low byte
//               as red, green and blue (0000h clears them)
//   DEh         bit 0 set: the board's picture is shown
//
// The board has no display start: line 0 is always the top.
#pragma once

#include <array>

#include "platform/pc98/board.h"

namespace pc98 {

class SpfBoard : public Board {
 public:
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  bool out_word(uint16_t port, uint16_t value) override;

  const char* name() const override { return "SPF"; }
  bool shows_picture() const override { return shown_ & 1; }
  const FrameMemory& frame() const override { return frame_; }

  uint8_t register_value(int index) const { return registers_[index & 31]; }
  uint8_t register_index() const { return index_; }
  uint16_t x() const { return x_; }
  uint16_t y() const { return y_; }

 private:
  FrameMemory frame_{400};
  std::array<uint8_t, 32> registers_ = {};
  uint8_t index_ = 0, shown_ = 0;
  uint16_t x_ = 0, y_ = 0;
};

}  // namespace pc98
