// The SPF board: 32 registers reached through an index, X and Y registers
// addressing its frame memory, a colour port each, a block write that sets
// four pixels at once, and a switch for its picture. It has no display
// start: line 0 is always the top. The ports are declared at the top of
// spf_board.cc.
#pragma once

#include <array>

#include "platform/pc98/board.h"

namespace pc98 {

class SpfBoard : public Board {
 public:
  SpfBoard() { aim_line(); }
  void install(Bus& bus) override;
  const char* name() const override { return "SPF"; }
  bool shows_picture() const override;
  const FrameMemory& frame() const override { return frame_; }

  uint8_t register_value(int index) const { return registers_[index & index_bits]; }
  uint8_t register_index() const { return index_; }
  uint16_t x() const { return x_; }
  uint16_t y() const { return y_; }

 private:
  static constexpr int index_bits = 31;  // 32 registers
  static const PortRow<SpfBoard> ports[];

  uint8_t read_index(uint16_t) { return index_; }
  void write_index(uint16_t, uint8_t value) { index_ = value; }
  uint8_t read_register(uint16_t) { return registers_[index_ & index_bits]; }
  void write_register(uint16_t, uint8_t value) { registers_[index_ & index_bits] = value; }
  void write_x(uint16_t port, uint8_t value);
  void write_y(uint16_t port, uint8_t value);
  void write_x_word(uint16_t port, uint16_t value);
  void write_y_word(uint16_t port, uint16_t value);
  void write_red(uint16_t, uint8_t value) { write_colour(0, value); }
  void write_green(uint16_t, uint8_t value) { write_colour(1, value); }
  void write_blue(uint16_t, uint8_t value) { write_colour(2, value); }
  void write_colour(int component, uint8_t value) {
    if (pixel_ != nullptr) pixel_[component] = value;
  }
  void write_block(uint16_t port, uint16_t value);
  // A loop stepping X with the colour ports after it (a row of pixels), or
  // stepping Y with the block write after it (a column of blocks).
  bool write_addressed(const AddressedWrites& w);
  bool write_pixel_loop(const AddressedWrites& w);
  bool write_block_loop(const AddressedWrites& w);
  void aim_line() {
    line_ = frame_.line(y_);
    aim_pixel();
  }
  void aim_pixel() { pixel_ = FrameMemory::pixel_on(line_, x_); }
  void write_picture(uint16_t, uint8_t value) { picture_ = value; }

  FrameMemory frame_{400};
  std::array<uint8_t, index_bits + 1> registers_ = {};
  uint8_t index_ = 0, picture_ = 0;
  uint16_t x_ = 0, y_ = 0;
  uint8_t* line_ = nullptr;   // line Y of the frame, null outside it
  uint8_t* pixel_ = nullptr;  // pixel (X, Y) of the frame, null outside it
};

}  // namespace pc98
