#include "platform/pc98/shazou_board.h"

namespace pc98 {

uint8_t ShazouBoard::in(uint16_t port) {
  if (port < 0xD2 || port > 0xDB) return 0xFF;
  const uint16_t word = registers_[(port - 0xD2) / 2];
  return port & 1 ? word >> 8 : word & 0xFF;
}

void ShazouBoard::out(uint16_t port, uint8_t value) {
  if (port == 0xD0) {
    frame_.set(x(), y(), component_, value);
    if (++component_ == 3) {
      component_ = 0;
      ++registers_[1];
    }
    return;
  }
  if (port < 0xD2 || port > 0xDB) return;
  uint16_t& word = registers_[(port - 0xD2) / 2];
  word = port & 1 ? static_cast<uint16_t>((word & 0x00FF) | value << 8)
                  : static_cast<uint16_t>((word & 0xFF00) | value);
  if (port >= 0xD4 && port <= 0xD7) component_ = 0;
}

}  // namespace pc98
