#include "platform/pc98/spf_board.h"

#include <cstring>
#include <iterator>

namespace pc98 {

// A word written to D4h or D6h sets the whole address, as its two bytes
// would, low byte first; a word to D8h is the block write.
constexpr PortRow<SpfBoard> SpfBoard::ports[] = {
    {0xD0, 0xD0, &SpfBoard::read_index, &SpfBoard::write_index},        // register index
    {0xD2, 0xD2, &SpfBoard::read_register, &SpfBoard::write_register},  // that register
    {0xD4, 0xD4, nullptr, &SpfBoard::write_x, nullptr, &SpfBoard::write_x_word},  // X, low
    {0xD5, 0xD5, nullptr, &SpfBoard::write_x},                          // X address, high byte
    {0xD6, 0xD6, nullptr, &SpfBoard::write_y, nullptr, &SpfBoard::write_y_word},  // Y, low
    {0xD7, 0xD7, nullptr, &SpfBoard::write_y},                          // Y address, high byte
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

void SpfBoard::install(Bus& bus) { bus.install<ports, std::size(ports)>(*this); }

bool SpfBoard::shows_picture() const { return picture_ & picture_shown; }

void SpfBoard::write_x(uint16_t port, uint8_t value) {
  set_register_byte(x_, port, value);
  aim_pixel();
}
void SpfBoard::write_y(uint16_t port, uint8_t value) {
  set_register_byte(y_, port, value);
  aim_line();
}
void SpfBoard::write_x_word(uint16_t, uint16_t value) {
  x_ = value;
  aim_pixel();
}
void SpfBoard::write_y_word(uint16_t, uint16_t value) {
  y_ = value;
  aim_line();
}

void SpfBoard::write_block(uint16_t, uint16_t value) {
  const uint8_t sample = value & 0xFF;
  if (pixel_ != nullptr && x_ + block_pixels <= FrameMemory::width) {
    std::memset(pixel_, sample, 3 * block_pixels);
    return;
  }
  // At the right edge (X counts as a 16-bit address), pixel by pixel.
  for (uint16_t i = 0; i < block_pixels; ++i)
    for (int c = 0; c < 3; ++c) frame_.set(static_cast<uint16_t>(x_ + i), y_, c, sample);
}

}  // namespace pc98
