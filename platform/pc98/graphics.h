// The PC-9801 graphics: two pages of four 32 KiB bit planes, the plane
// window, the shown page, the palettes, the mode registers and the graphic
// GDC's display areas. Its ports are declared at the top of graphics.cc.
//
// The window at A800h, B000h, B800h and E000h (planes 0-3, colour index bits
// 0-3) always shows the drawing page: each page has memory of its own, and
// the window reaches the drawing page's, so that selecting the other page
// moves nothing. A far pointer into the window is made anew after the
// drawing page changes, as the displays make theirs.
//
// The GDC command 70h+n stores the parameter bytes that follow from byte n
// of the parameter RAM. Bytes 4a..4a+3 describe display area a (0, 1): start
// word address (18 bits), length in lines (10 bits: high nibble of byte 2,
// low six bits of byte 3), and bit 6 of byte 3, the image flag. The screen
// shows area 0's lines, then area 1 onwards, 40 words a line. In mixed mode
// (bit 7 of port 31h clear) only areas flagged as image show graphics; in
// graphics mode only areas not so flagged do. Other lines are black.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc98/bus.h"
#include "platform/pc98/clock.h"
#include "platform/pc98/system_devices.h"
#include "platform/pc98/zeroed_memory.h"

namespace pc98 {

class GraphicsDevice {
 public:
  static constexpr int planes = 4;
  static constexpr int plane_size = 32768;
  static constexpr int width = 640, height = 400;
  static constexpr int line_bytes = 80;

  struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
  };
  struct DisplayArea {
    uint32_t start = 0;  // word address
    uint16_t lines = 0;
    bool image = false;
  };

  GraphicsDevice(const Clock& clock, uint8_t system_port);

  void install(Bus& bus);

  // BIOS services.
  void set_display(bool on) { display_on_ = on; }
  void set_screen_mode(uint8_t ch);  // INT 18h AH=42h: also the plain screen

  // A retrace: the page the new frame shows.
  void latch_frame();

  // What the graphics screen shows while page is the shown one: 640x400
  // RGB, top row first. The 256-colour mode shows both pages at once.
  void compose(uint8_t* rgb, int page) const;

  // Reading back, for the monitor and the tests.
  bool display_on() const { return display_on_; }
  bool analog() const { return analog_; }
  bool mode_256() const { return mode_256_; }
  uint8_t draw_page() const { return draw_page_; }
  uint8_t shown_page() const { return shown_page_; }
  uint8_t screen_mode() const { return screen_mode_; }
  // The 256-colour mode's registers, 0C06h (i = 0) and 0C07h (i = 1).
  uint8_t mode_256_register(int i) const { return mode_256_register_[i & 1]; }
  bool mixed_mode() const { return !(system_port_ & SystemPort::graphics_mode); }
  // The 16-colour pages seen in the last two frames differ: the eye mixes
  // them (monitor.h).
  bool pages_alternate() const { return !mode_256_ && frame_pages_[0] != frame_pages_[1]; }
  // The page the frame n retraces back showed (n 0: the last one, 1).
  uint8_t frame_page(int n) const { return frame_pages_[n & 1]; }
  Rgb palette16(int i) const { return palette16_[i & 15]; }
  Rgb palette256(int i) const { return palette256_[i & 255]; }
  DisplayArea display_area(int a) const;
  const uint8_t* plane(int page, int plane) const;
  // Plane k of the drawing page, as the window shows it. Planes 0-2 lie one
  // after another, as segments A800h, B000h and B800h do, and from each
  // plane 64 KiB of memory can be reached, as from a segment.
  uint8_t* window(int k) { return pages_.data() + draw_page_ * page_span + plane_offset(k); }
  // Colour index of a pixel of a page (0-15).
  uint8_t pixel(int page, int x, int line) const;

 private:
  static const PortRow<GraphicsDevice> ports[];

  // The port handlers.
  void write_mode(uint16_t port, uint8_t value);
  uint8_t read_status(uint16_t port);
  void write_parameter(uint16_t port, uint8_t value);
  void write_command(uint16_t port, uint8_t value);
  void write_shown_page(uint16_t port, uint8_t value);
  void write_draw_page(uint16_t port, uint8_t value);
  uint8_t read_palette_index(uint16_t port);
  void write_palette_index(uint16_t port, uint8_t value);
  void write_green(uint16_t port, uint8_t value);
  void write_red(uint16_t port, uint8_t value);
  void write_blue(uint16_t port, uint8_t value);
  void write_palette(uint8_t Rgb::*colour, uint8_t value);
  uint8_t read_mode_256_register(uint16_t port);
  void write_mode_256_register(uint16_t port, uint8_t value);

  // Each page's memory: planes 0-2, 32 KiB beyond them, plane 3, 32 KiB
  // beyond it.
  static constexpr int page_span = 6 * plane_size;
  static constexpr int plane_offset(int k) { return (k < 3 ? k : 4) * plane_size; }
  void plain_screen();
  void compose_16(uint8_t* rgb, int page) const;
  // The 4-bit colour index of one pixel of a page: bit k from plane k.
  uint8_t page_index(int page, int byte, int bit) const;
  template <typename ColourOf>
  void compose_lines(uint8_t* rgb, ColourOf colour_of) const;
  // The byte offset of each screen line in a plane, or -1 for a black line.
  std::array<int32_t, height> line_offsets() const;

  const Clock& clock_;
  const uint8_t system_port_;
  ZeroedMemory pages_{2 * page_span};
  uint8_t draw_page_ = 0;
  uint8_t shown_page_ = 0;
  std::array<uint8_t, 2> frame_pages_ = {0, 0};

  bool display_on_ = false;
  bool analog_ = false;
  bool mode_256_ = false;
  uint8_t mode_256_register_[2] = {0, 0};  // 0C06h, 0C07h
  uint8_t screen_mode_ = 0xC0;

  uint8_t palette_index_ = 0;
  std::array<Rgb, 16> palette16_;    // 4-bit intensities
  std::array<Rgb, 256> palette256_;  // bytes as written: nibbles exchanged

  uint8_t command_ = 0;
  uint8_t parameter_index_ = 0;
  std::array<uint8_t, 16> parameters_ = {};
};

}  // namespace pc98
