// A full-colour board in the machine's slot: ports D0h-DFh (and EEh), its
// own 640-pixel frame memory of 8-bit red, green and blue, and a switch
// that puts its picture on the monitor in place of the PC-9801's. Each
// board declares its ports at the top of its own file and installs them on
// the bus when it is put in the slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc98/addressed_writes.h"
#include "platform/pc98/bus.h"
#include "platform/pc98/zeroed_memory.h"

namespace pc98 {

class FrameMemory {
 public:
  static constexpr int width = 640;
  static constexpr int shown_lines = 400;

  explicit FrameMemory(int lines) : lines_(lines), rgb_(width * lines * 3) {}
  int lines() const { return lines_; }
  // component 0 red, 1 green, 2 blue; outside the memory nothing happens.
  void set(uint16_t x, uint16_t line, int component, uint8_t value) {
    if (x < width && line < lines_) rgb_.data()[(line * width + x) * 3 + component] = value;
  }
  const uint8_t* at(int x, int line) const { return rgb_.data() + (line * width + x) * 3; }
  // The red of pixel 0 of a line, the rest of the line after it; null
  // outside the memory. A board's ports aim at a line when Y changes and at
  // its pixel when X changes (pixel_on).
  uint8_t* line(uint16_t line) { return line < lines_ ? rgb_.data() + line * width * 3 : nullptr; }
  static uint8_t* pixel_on(uint8_t* line, uint16_t x) {
    return line != nullptr && x < width ? line + 3 * x : nullptr;
  }
  // The 400 shown lines from line start on, wrapping at line 400.
  void compose(uint8_t* rgb, uint16_t start) const;

  // count pixels from at on (pixel_on's), their red, green and blue from
  // the three rows, or all three samples from one.
  static void put_pixels(uint8_t* at, const uint8_t* red, const uint8_t* green,
                         const uint8_t* blue, size_t count);
  static void put_gray_pixels(uint8_t* at, const uint8_t* samples, size_t count);

 private:
  int lines_;
  ZeroedMemory rgb_;
};

// A board's 16-bit register reached a byte at a time: the low byte at its
// even port, the high byte at the odd one.
inline uint8_t register_byte(uint16_t word, uint16_t port) {
  return static_cast<uint8_t>(port & 1 ? word >> 8 : word & 0xFF);
}
inline void set_register_byte(uint16_t& word, uint16_t port, uint8_t value) {
  word = port & 1 ? static_cast<uint16_t>((word & 0x00FF) | value << 8)
                  : static_cast<uint16_t>((word & 0xFF00) | value);
}

// The colour each data stream of a loop of writes sends, 0 red, 1 green,
// 2 blue, where each is a byte stream to one of a board's colour ports;
// false where one is not.
using StreamColours = std::array<int, AddressedWrites::max_streams>;
bool colour_streams(const AddressedWrites& w, const std::array<uint16_t, 3>& colour_ports,
                    StreamColours& colours);
// Whether the loop sends each pixel's red, green and blue, in that order.
inline bool whole_pixels(const AddressedWrites& w, const StreamColours& colours) {
  return w.streams == 3 && colours[0] == 0 && colours[1] == 1 && colours[2] == 2;
}
// Whether steps first_address on of the loop all lie on a line of the frame.
inline bool within_line(const AddressedWrites& w) {
  return uint32_t{w.first_address} + w.count <= FrameMemory::width;
}

class Board {
 public:
  virtual ~Board() = default;
  virtual void install(Bus& bus) = 0;
  virtual const char* name() const = 0;
  virtual bool shows_picture() const = 0;
  virtual const FrameMemory& frame() const = 0;
  // The frame line shown at the top of the screen.
  virtual uint16_t display_start() const { return 0; }

  // What the board sends to the monitor: 640x400 RGB.
  void compose(uint8_t* rgb) const { frame().compose(rgb, display_start()); }
};

}  // namespace pc98
