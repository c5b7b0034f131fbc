#include "platform/pc98/spf_board.h"

namespace pc98 {

// Word writes to D4h and D6h are two byte writes, low byte first; a word to
// D8h is the block write.
const PortRow<SpfBoard> SpfBoard::ports[] = {
    {0xD0, 0xD0, &SpfBoard::read_index, &SpfBoard::write_index},        // register index
    {0xD2, 0xD2, &SpfBoard::read_register, &SpfBoard::write_register},  // that register
    {0xD4, 0xD5, nullptr, &SpfBoard::write_x},                          // X address, low, high
    {0xD6, 0xD7, nullptr, &SpfBoard::write_y},                          // Y address, low, high
    // red of (X, Y); a word: pixels X to X+3 of line Y all take its low byte
    {0xD8, 0xD8, nullptr, &SpfBoard::write_red, nullptr, &SpfBoard::write_block},
    {0xDA, 0xDA, nullptr, &SpfBoard::write_green},                      // green of (X, Y)
    {0xDC, 0xDC, nullptr, &SpfBoard::write_blue},                       // blue of (X, Y)
    {0xDE, 0xDE, nullptr, &SpfBoard::write_picture},                    // bit 0: picture shown
};

namespace {

constexpr uint8_t picture_shown = 0x01;  // port DEh
constexpr uint16_t block_pixels = 4;

}  // namespace

void SpfBoard::install(Bus& bus) { bus.install(*this, ports); }

bool SpfBoard::shows_picture() const { return picture_ & picture_shown; }

void SpfBoard::write_x(uint16_t port, uint8_t value) { set_register_byte(x_, port, value); }
void SpfBoard::write_y(uint16_t port, uint8_t value) { set_register_byte(y_, port, value); }

void SpfBoard::write_block(uint16_t, uint16_t value) {
  for (uint16_t i = 0; i < block_pixels; ++i)
    for (int c = 0; c < 3; ++c)
      frame_.set(static_cast<uint16_t>(x_ + i), y_, c, value & 0xFF);
}

}  // namespace pc98
