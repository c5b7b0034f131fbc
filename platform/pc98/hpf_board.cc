#include "platform/pc98/hpf_board.h"

namespace pc98 {
namespace {

constexpr uint8_t clear_mode = 0x04, frame_open = 0x40;

void set_byte(uint16_t& word, bool high, uint8_t value) {
  word = high ? static_cast<uint16_t>((word & 0x00FF) | value << 8)
              : static_cast<uint16_t>((word & 0xFF00) | value);
}

}  // namespace

uint8_t HpfBoard::in(uint16_t port) {
  switch (port) {
    case 0xD0: return control_;
    case 0xD1: return d1_;
    case 0xD3: return d3_;
    case 0xD4: return x_ & 0xFF;
    case 0xD5: return x_ >> 8;
    case 0xD6: return y_ & 0xFF;
    case 0xD7: return y_ >> 8;
    default: return 0xFF;
  }
}

void HpfBoard::out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0xEE: ee_ = value; return;
    case 0xD0: control_ = value; return;
    case 0xD1: d1_ = value; return;
    case 0xD3: d3_ = value; return;
    case 0xD4:
    case 0xD5: set_byte(x_, port & 1, value); return;
    case 0xD6:
    case 0xD7: set_byte(y_, port & 1, value); return;
    case 0xD8: write_colour(0, value); return;
    case 0xDA: write_colour(1, value); return;
    case 0xDC: write_colour(2, value); return;
    default: return;
  }
}

void HpfBoard::write_colour(int component, uint8_t value) {
  if (component == 1 && y_ == 0x193 && x_ >= 0x80 && x_ <= 0xA1) {
    green_registers_[x_ - 0x80] = value;
    return;
  }
  const bool clearing = control_ & clear_mode;
  if (component == 0 && clearing && y_ == 0x191 && x_ >= 0x180 && x_ <= 0x188) {
    red_registers_[x_ - 0x180] = value;
    return;
  }
  if (!(control_ & frame_open)) return;
  if (component == 0 && clearing) {
    for (int c = 0; c < 3; ++c) frame_.set(x_, y_, c, value);
  } else {
    frame_.set(x_, y_, component, value);
  }
}

bool HpfBoard::shows_picture() const {
  return (control_ & 0x81) == 0x81 && (control_ & 0x30) == 0x10 && !(d3_ & 0x80);
}

}  // namespace pc98
