#include "platform/pc98/spf_board.h"

#include <cstring>
#include <iterator>

namespace pc98 {

// A word written to D4h or D6h sets the whole address, as its two bytes
// would, low byte first; a word to D8h is the block write.
constexpr PortRow<SpfBoard> SpfBoard::ports[] = {
    {0xD0, 0xD0, &SpfBoard::read_index, &SpfBoard::write_index},        // register index
    {0xD2, 0xD2, &SpfBoard::read_register, &SpfBoard::write_register},  // that register
    {0xD4, 0xD4, nullptr, &SpfBoard::write_x, nullptr, &SpfBoard::write_x_word, nullptr,
     &SpfBoard::write_addressed},  // X address, low byte; a loop of pixels from it
    {0xD5, 0xD5, nullptr, &SpfBoard::write_x},                          // X address, high byte
    {0xD6, 0xD6, nullptr, &SpfBoard::write_y, nullptr, &SpfBoard::write_y_word, nullptr,
     &SpfBoard::write_addressed},  // Y address, low byte; a loop of blocks from it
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
constexpr uint16_t x_port = 0xD4, y_port = 0xD6;
constexpr uint16_t red_port = 0xD8, green_port = 0xDA, blue_port = 0xDC;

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

bool SpfBoard::write_addressed(const AddressedWrites& w) {
  return w.address_port == x_port ? write_pixel_loop(w) : write_block_loop(w);
}

// Whole pixels on a line of the frame are stored at once; the rest go
// write by write.
bool SpfBoard::write_pixel_loop(const AddressedWrites& w) {
  StreamColours colours{};
  if (!colour_streams(w, {red_port, green_port, blue_port}, colours)) return false;
  if (w.count == 0) return true;
  if (line_ != nullptr && within_line(w) && whole_pixels(w, colours)) {
    FrameMemory::put_pixels(line_ + 3 * w.first_address, w.data[0].bytes, w.data[1].bytes,
                            w.data[2].bytes, w.count);
    write_x_word(x_port, w.address(w.count - 1u));
    return true;
  }
  for (uint32_t i = 0; i < w.count; ++i) {
    write_x_word(x_port, w.address(i));
    for (int s = 0; s < w.streams; ++s) write_colour(colours[s], w.data[s].bytes[i]);
  }
  return true;
}

// Blocks on lines of the frame, away from its right edge, are stored at
// once; the rest go write by write.
bool SpfBoard::write_block_loop(const AddressedWrites& w) {
  if (w.streams != 1 || w.data[0].port != red_port || w.data[0].bytes != nullptr) return false;
  if (w.count == 0) return true;
  if (x_ + block_pixels <= FrameMemory::width &&
      uint32_t{w.first_address} + w.count <= static_cast<uint32_t>(frame_.lines())) {
    uint8_t* at = frame_.line(w.first_address) + 3 * x_;
    for (uint32_t i = 0; i < w.count; ++i, at += 3 * FrameMemory::width)
      std::memset(at, w.data[0].words[i] & 0xFF, 3 * block_pixels);
    write_y_word(y_port, w.address(w.count - 1u));
    return true;
  }
  for (uint32_t i = 0; i < w.count; ++i) {
    write_y_word(y_port, w.address(i));
    write_block(red_port, w.data[0].words[i]);
  }
  return true;
}

}  // namespace pc98
