#include "platform/pc98/shazou_board.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pc98 {

// A word access to a register's even port reaches the whole register, as
// its two bytes would, low byte first.
constexpr PortRow<ShazouBoard> ShazouBoard::ports[] = {
    // red, green, blue of (X, Y), then X + 1
    {0xD0, 0xD0, nullptr, &ShazouBoard::write_data, nullptr, nullptr, &ShazouBoard::write_data_run},
    {0xD2, 0xD2, &ShazouBoard::read_register, &ShazouBoard::write_register,
     &ShazouBoard::read_register_word, &ShazouBoard::write_register_word},  // control: bit 6
    {0xD3, 0xD3, &ShazouBoard::read_register, &ShazouBoard::write_register},
    {0xD4, 0xD4, &ShazouBoard::read_register, &ShazouBoard::write_x,
     &ShazouBoard::read_register_word, &ShazouBoard::write_x_word, nullptr,
     &ShazouBoard::write_addressed},  // X: red next; a loop of pixels from it
    {0xD5, 0xD5, &ShazouBoard::read_register, &ShazouBoard::write_x},
    {0xD6, 0xD6, &ShazouBoard::read_register, &ShazouBoard::write_y,
     &ShazouBoard::read_register_word, &ShazouBoard::write_y_word},  // Y: red next
    {0xD7, 0xD7, &ShazouBoard::read_register, &ShazouBoard::write_y},
    {0xD8, 0xD8, &ShazouBoard::read_register, &ShazouBoard::write_register,
     &ShazouBoard::read_register_word, &ShazouBoard::write_register_word},  // kept, no effect
    {0xD9, 0xD9, &ShazouBoard::read_register, &ShazouBoard::write_register},
    {0xDA, 0xDA, &ShazouBoard::read_register, &ShazouBoard::write_register,
     &ShazouBoard::read_register_word, &ShazouBoard::write_register_word},  // display start
    {0xDB, 0xDB, &ShazouBoard::read_register, &ShazouBoard::write_register},
};

namespace {

constexpr uint16_t data_port = 0xD0;
constexpr uint16_t first_register_port = 0xD2;
constexpr uint16_t x_port = 0xD4;

}  // namespace

void ShazouBoard::install(Bus& bus) { bus.install<ports, std::size(ports)>(*this); }

uint16_t& ShazouBoard::register_at(uint16_t port) {
  return registers_[(port - first_register_port) / 2];
}

// The sample is stored last: a byte store may alias the board's own
// members, and the compiler would fetch them again after it.
void ShazouBoard::write_data(uint16_t, uint8_t value) {
  uint8_t* const sample = pixel_ != nullptr ? pixel_ + component_ : nullptr;
  if (++component_ == 3) {
    component_ = 0;
    ++registers_[x_register];
    aim_pixel();
  }
  if (sample != nullptr) *sample = value;
}

void ShazouBoard::write_data_run(uint16_t port, const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    // Whole pixels inside the frame's line go in at once; the rest byte by
    // byte (X counts on past the line, and wraps, as a 16-bit register).
    const size_t pixels = component_ == 0 && pixel_ != nullptr
                              ? std::min<size_t>((count - i) / 3, FrameMemory::width - x())
                              : 0;
    if (pixels == 0) {
      write_data(port, bytes[i++]);
      continue;
    }
    std::memcpy(pixel_, bytes + i, 3 * pixels);
    registers_[x_register] = static_cast<uint16_t>(x() + pixels);
    aim_pixel();
    i += 3 * pixels;
  }
}

// Each step's red, green and blue, onto a line of the frame, are stored
// at once, X left one past the last pixel as the data port leaves it; the
// rest go write by write.
bool ShazouBoard::write_addressed(const AddressedWrites& w) {
  for (int s = 0; s < w.streams; ++s)
    if (w.data[s].port != data_port || w.data[s].bytes == nullptr) return false;
  if (w.count == 0) return true;
  if (w.streams == 3 && line_ != nullptr && within_line(w)) {
    FrameMemory::put_pixels(line_ + 3 * w.first_address, w.data[0].bytes, w.data[1].bytes,
                            w.data[2].bytes, w.count);
    write_x_word(x_port, w.address(w.count));
    return true;
  }
  for (uint32_t i = 0; i < w.count; ++i) {
    write_x_word(x_port, w.address(i));
    for (int s = 0; s < w.streams; ++s) write_data(data_port, w.data[s].bytes[i]);
  }
  return true;
}

void ShazouBoard::aim_line() {
  line_ = frame_.line(y());
  aim_pixel();
}

uint8_t ShazouBoard::read_register(uint16_t port) { return register_byte(register_at(port), port); }

void ShazouBoard::write_register(uint16_t port, uint8_t value) {
  set_register_byte(register_at(port), port, value);
}

void ShazouBoard::write_x(uint16_t port, uint8_t value) {
  set_register_byte(registers_[x_register], port, value);
  component_ = 0;
  aim_pixel();
}

void ShazouBoard::write_y(uint16_t port, uint8_t value) {
  set_register_byte(registers_[y_register], port, value);
  component_ = 0;
  aim_line();
}

uint16_t ShazouBoard::read_register_word(uint16_t port) { return register_at(port); }

void ShazouBoard::write_register_word(uint16_t port, uint16_t value) { register_at(port) = value; }

void ShazouBoard::write_x_word(uint16_t, uint16_t value) {
  registers_[x_register] = value;
  component_ = 0;
  aim_pixel();
}

void ShazouBoard::write_y_word(uint16_t, uint16_t value) {
  registers_[y_register] = value;
  component_ = 0;
  aim_line();
}

}  // namespace pc98
