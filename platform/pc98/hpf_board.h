// The HPF board: its frame memory is addressed by X and Y registers and
// written a colour at a time; a control port opens it, puts the board's
// picture out and selects a clear mode, and registers beyond the picture
// are addressed like pixels (line 193h through the green port, line 191h
// through the red port in clear mode), among them the display start. The
// ports are declared at the top of hpf_board.cc; what their bits mean is
// named in hpf_port_bits.h, which the HPF display uses too.
#pragma once

#include <array>

#include "platform/pc98/board.h"
#include "platform/pc98/hpf_port_bits.h"

namespace pc98 {

class HpfBoard : public Board {
 public:
  // d3: the byte port D3h holds at power-up (PC98_HPF_D3).
  explicit HpfBoard(uint8_t d3) : d3_(d3) {}

  void install(Bus& bus) override;
  const char* name() const override { return "HPF"; }
  bool shows_picture() const override;
  const FrameMemory& frame() const override { return frame_; }
  uint16_t display_start() const override {
    return static_cast<uint16_t>(green_register(hpf::display_start_x) |
                                 green_register(hpf::display_start_x + 1) << 8);
  }

  uint8_t control() const { return control_; }
  uint8_t d1() const { return d1_; }
  uint8_t d3() const { return d3_; }
  uint8_t ee() const { return ee_; }
  uint16_t x() const { return x_; }
  uint16_t y() const { return y_; }
  uint8_t green_register(int x) const { return green_registers_[x - hpf::first_green_register]; }
  uint8_t red_register(int x) const { return red_registers_[x - hpf::first_red_register]; }

 private:
  static const PortRow<HpfBoard> ports[];

  void write_ee(uint16_t, uint8_t value) { ee_ = value; }
  uint8_t read_control(uint16_t) { return control_; }
  void write_control(uint16_t port, uint8_t value);
  uint8_t read_d1(uint16_t) { return d1_; }
  void write_d1(uint16_t, uint8_t value) { d1_ = value; }
  uint8_t read_d3(uint16_t) { return d3_; }
  void write_d3(uint16_t, uint8_t value) { d3_ = value; }
  uint8_t read_x(uint16_t port);
  void write_x(uint16_t port, uint8_t value);
  uint8_t read_y(uint16_t port);
  void write_y(uint16_t port, uint8_t value);
  void write_x_word(uint16_t port, uint16_t value);
  void write_y_word(uint16_t port, uint16_t value);
  void write_red(uint16_t port, uint8_t value);
  void write_green(uint16_t port, uint8_t value);
  void write_blue(uint16_t port, uint8_t value);
  void write_colour(int component, uint8_t value);
  // A loop stepping X, each step's colours through the colour ports.
  bool write_addressed(const AddressedWrites& w);
  // A colour byte away from the frame: a register, or nothing.
  void write_beside_frame(int component, uint8_t value);
  void aim_line();
  void aim_pixel() { pixel_ = FrameMemory::pixel_on(line_, x_); }

  FrameMemory frame_{400};
  uint8_t ee_ = 0, control_ = 0, d1_ = 0, d3_;
  uint16_t x_ = 0, y_ = 0;
  // Where the colour ports write: pixel (X, Y) of the frame while the frame
  // is open and the pixel lies in it, else null; line Y likewise. Aimed
  // again whenever X, Y or the control port change.
  uint8_t* line_ = nullptr;
  uint8_t* pixel_ = nullptr;
  std::array<uint8_t, hpf::last_green_register - hpf::first_green_register + 1>
      green_registers_ = {};
  std::array<uint8_t, hpf::last_red_register - hpf::first_red_register + 1> red_registers_ = {};
};

}  // namespace pc98
