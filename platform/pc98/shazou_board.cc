#include "platform/pc98/shazou_board.h"

namespace pc98 {

// Word accesses are two byte accesses, low byte first.
const PortRow<ShazouBoard> ShazouBoard::ports[] = {
    {0xD0, 0xD0, nullptr, &ShazouBoard::write_data},  // red, green, blue of (X, Y), then X + 1
    {0xD2, 0xD3, &ShazouBoard::read_register, &ShazouBoard::write_register},  // control: bit 6
    {0xD4, 0xD5, &ShazouBoard::read_register, &ShazouBoard::write_address},   // X: red next
    {0xD6, 0xD7, &ShazouBoard::read_register, &ShazouBoard::write_address},   // Y: red next
    {0xD8, 0xD9, &ShazouBoard::read_register, &ShazouBoard::write_register},  // kept, no effect
    {0xDA, 0xDB, &ShazouBoard::read_register, &ShazouBoard::write_register},  // display start
};

namespace {

constexpr uint16_t first_register_port = 0xD2;

}  // namespace

void ShazouBoard::install(Bus& bus) { bus.install(*this, ports); }

uint16_t& ShazouBoard::register_at(uint16_t port) {
  return registers_[(port - first_register_port) / 2];
}

void ShazouBoard::write_data(uint16_t, uint8_t value) {
  frame_.set(x(), y(), component_, value);
  if (++component_ == 3) {
    component_ = 0;
    ++registers_[x_register];
  }
}

uint8_t ShazouBoard::read_register(uint16_t port) { return register_byte(register_at(port), port); }

void ShazouBoard::write_register(uint16_t port, uint8_t value) {
  set_register_byte(register_at(port), port, value);
}

void ShazouBoard::write_address(uint16_t port, uint8_t value) {
  write_register(port, value);
  component_ = 0;
}

}  // namespace pc98
