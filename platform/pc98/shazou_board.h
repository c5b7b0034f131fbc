// The "写像" board: 16-bit registers (control, X, Y, one kept without
// effect, the display start) and a data port that takes the red, green and
// blue of a pixel in turn and then steps X on. Its frame memory holds 512
// lines; the picture wraps at line 400. The ports are declared at the top
// of shazou_board.cc.
#pragma once

#include <array>
#include <cstddef>

#include "platform/pc98/board.h"

namespace pc98 {

class ShazouBoard : public Board {
 public:
  static constexpr uint16_t picture_shown = 0x40;  // control bit 6

  ShazouBoard() { aim_line(); }

  void install(Bus& bus) override;
  const char* name() const override { return "写像"; }
  bool shows_picture() const override { return control() & picture_shown; }
  const FrameMemory& frame() const override { return frame_; }
  uint16_t display_start() const override { return registers_[display_start_register]; }

  uint16_t control() const { return registers_[control_register]; }
  uint16_t x() const { return registers_[x_register]; }
  uint16_t y() const { return registers_[y_register]; }
  uint16_t d8() const { return registers_[d8_register]; }

 private:
  // The registers in port order, from D2h on, two ports each.
  enum { control_register, x_register, y_register, d8_register, display_start_register };
  static const PortRow<ShazouBoard> ports[];

  void write_data(uint16_t port, uint8_t value);
  void write_data_run(uint16_t port, const uint8_t* bytes, size_t count);
  // A loop stepping X, each step's bytes through the data port.
  bool write_addressed(const AddressedWrites& w);
  uint8_t read_register(uint16_t port);
  void write_register(uint16_t port, uint8_t value);
  void write_x(uint16_t port, uint8_t value);
  void write_y(uint16_t port, uint8_t value);
  uint16_t read_register_word(uint16_t port);
  void write_register_word(uint16_t port, uint16_t value);
  void write_x_word(uint16_t port, uint16_t value);
  void write_y_word(uint16_t port, uint16_t value);
  uint16_t& register_at(uint16_t port);
  void aim_line();
  void aim_pixel() { pixel_ = FrameMemory::pixel_on(line_, x()); }

  FrameMemory frame_{512};
  std::array<uint16_t, 5> registers_ = {};
  int component_ = 0;  // the colour the data port takes next
  // Line Y of the frame and pixel (X, Y), null outside it: aimed again
  // whenever X or Y change.
  uint8_t* line_ = nullptr;
  uint8_t* pixel_ = nullptr;
};

}  // namespace pc98
