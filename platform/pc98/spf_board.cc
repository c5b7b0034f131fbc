#include "platform/pc98/spf_board.h"

namespace pc98 {
namespace {

void set_byte(uint16_t& word, bool high, uint8_t value) {
  word = high ? static_cast<uint16_t>((word & 0x00FF) | value << 8)
              : static_cast<uint16_t>((word & 0xFF00) | value);
}

}  // namespace

uint8_t SpfBoard::in(uint16_t port) {
  switch (port) {
    case 0xD0: return index_;
    case 0xD2: return registers_[index_ & 31];
    default: return 0xFF;
  }
}

void SpfBoard::out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0xD0: index_ = value; return;
    case 0xD2: registers_[index_ & 31] = value; return;
    case 0xD4:
    case 0xD5: set_byte(x_, port & 1, value); return;
    case 0xD6:
    case 0xD7: set_byte(y_, port & 1, value); return;
    case 0xD8: frame_.set(x_, y_, 0, value); return;
    case 0xDA: frame_.set(x_, y_, 1, value); return;
    case 0xDC: frame_.set(x_, y_, 2, value); return;
    case 0xDE: shown_ = value; return;
    default: return;
  }
}

bool SpfBoard::out_word(uint16_t port, uint16_t value) {
  if (port != 0xD8) return false;
  for (uint16_t i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c)
      frame_.set(static_cast<uint16_t>(x_ + i), y_, c, value & 0xFF);
  return true;
}

}  // namespace pc98
