// The "写像" board. Its registers are words: D2h control, D4h X, D6h Y, D8h
// (kept, no effect), DAh display start; a byte access reaches the low or
// high half.
//
//   D0h byte   pixel data: red, green, blue of (X, Y) in turn; after blue
//              X advances by one. Writing X or Y starts again at red.
//   D2h        bit 6: the board's picture is shown (bits 2 and 3 kept)
//   DAh        the frame line shown at the top; the picture wraps at line
//              400 of the 512-line frame memory
#pragma once

#include <array>

#include "platform/pc98/board.h"

namespace pc98 {

class ShazouBoard : public Board {
 public:
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  const char* name() const override { return "写像"; }
  bool shows_picture() const override { return control() & 0x40; }
  const FrameMemory& frame() const override { return frame_; }
  uint16_t display_start() const override { return registers_[4]; }

  uint16_t control() const { return registers_[0]; }
  uint16_t x() const { return registers_[1]; }
  uint16_t y() const { return registers_[2]; }
  uint16_t d8() const { return registers_[3]; }

 private:
  FrameMemory frame_{512};
  std::array<uint16_t, 5> registers_ = {};  // D2h, D4h, D6h, D8h, DAh
  int component_ = 0;
};

}  // namespace pc98
