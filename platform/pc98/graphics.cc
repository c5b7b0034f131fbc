#include "platform/pc98/graphics.h"

#include <cstring>
#include <iterator>

namespace pc98 {

using G = GraphicsDevice;

// A word access is two byte accesses.
constexpr PortRow<G> G::ports[] = {
    {0x006A, 0x006A, nullptr, &G::write_mode},               // mode: digital, analog, 256 colours
    {0x00A0, 0x00A0, &G::read_status, &G::write_parameter},  // GDC status; parameter bytes
    {0x00A2, 0x00A2, nullptr, &G::write_command},            // GDC command
    {0x00A4, 0x00A4, nullptr, &G::write_shown_page},         // bit 0: the page shown
    {0x00A6, 0x00A6, nullptr, &G::write_draw_page},          // bit 0: the page in the window
    {0x00A8, 0x00A8, &G::read_palette_index, &G::write_palette_index},  // palette entry
    {0x00AA, 0x00AA, nullptr, &G::write_green},              // its green
    {0x00AC, 0x00AC, nullptr, &G::write_red},                // its red
    {0x00AE, 0x00AE, nullptr, &G::write_blue},               // its blue
    {0x0C06, 0x0C07, &G::read_mode_256_register, &G::write_mode_256_register},  // 256 colours
};

namespace {

// Port 6Ah. The 256-colour mode is taken only while 0C06h holds its key;
// 0C06h written with anything else leaves it.
constexpr uint8_t mode_digital = 0x00, mode_analog = 0x01, mode_256_colours = 0x02;
constexpr uint16_t mode_256_registers = 0x0C06;
constexpr uint8_t mode_256_key = 0xD8;

// The GDC's status bits, and the commands that matter here.
constexpr uint8_t status_fifo_empty = 0x04, status_vertical_blank = 0x20;
constexpr uint8_t command_display_off = 0x0C, command_display_on = 0x0D;
constexpr uint8_t command_kind = 0xF0, command_parameter_write = 0x70;  // 70h + n: from byte n
constexpr uint8_t parameter_start = 0x0F;

// A display area's four parameter bytes.
constexpr uint8_t start_top_bits = 0x03;    // byte 2: address bits 16-17
constexpr uint8_t length_high_bits = 0x3F;  // byte 3: length bits 4-9; 0-3 in byte 2's top
constexpr uint8_t image_flag = 0x40;        // byte 3

constexpr uint8_t page_bit = 0x01;
constexpr uint8_t intensity_bits = 0x0F;  // of an analog 16-colour entry

uint8_t exchange_nibbles(uint8_t v) { return static_cast<uint8_t>(v << 4 | v >> 4); }

}  // namespace

GraphicsDevice::GraphicsDevice(const Clock& clock, uint8_t system_port)
    : clock_(clock), system_port_(system_port) {
  // The palette DOS leaves: the eight digital colours bright, then dim.
  for (int i = 0; i < 16; ++i) {
    const uint8_t level = i < 8 ? 15 : 8;
    palette16_[i] = {static_cast<uint8_t>(i & 2 ? level : 0),
                     static_cast<uint8_t>(i & 4 ? level : 0),
                     static_cast<uint8_t>(i & 1 ? level : 0)};
  }
  // Until a program loads it, the 256-colour palette is a grey ramp.
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = exchange_nibbles(static_cast<uint8_t>(i));
    palette256_[i] = {v, v, v};
  }
  plain_screen();
}

void GraphicsDevice::install(Bus& bus) { bus.install<ports, std::size(ports)>(*this); }

void GraphicsDevice::write_mode(uint16_t, uint8_t value) {
  if (value == mode_digital || value == mode_analog) {
    analog_ = value == mode_analog;
    mode_256_ = false;
  } else if (value == mode_256_colours && mode_256_register_[0] == mode_256_key) {
    mode_256_ = true;
  }
}

uint8_t GraphicsDevice::read_status(uint16_t) {
  return status_fifo_empty | (clock_.in_vertical_blank() ? status_vertical_blank : 0);
}

void GraphicsDevice::write_parameter(uint16_t, uint8_t value) {
  if ((command_ & command_kind) == command_parameter_write &&
      parameter_index_ < parameters_.size())
    parameters_[parameter_index_++] = value;
}

void GraphicsDevice::write_command(uint16_t, uint8_t value) {
  command_ = value;
  if ((value & command_kind) == command_parameter_write)
    parameter_index_ = value & parameter_start;
  if (value == command_display_off || value == command_display_on)
    display_on_ = value == command_display_on;
}

void GraphicsDevice::write_shown_page(uint16_t, uint8_t value) { shown_page_ = value & page_bit; }

void GraphicsDevice::write_draw_page(uint16_t, uint8_t value) { draw_page_ = value & page_bit; }

uint8_t GraphicsDevice::read_palette_index(uint16_t) { return palette_index_; }

void GraphicsDevice::write_palette_index(uint16_t, uint8_t value) { palette_index_ = value; }

void GraphicsDevice::write_green(uint16_t, uint8_t value) { write_palette(&Rgb::g, value); }
void GraphicsDevice::write_red(uint16_t, uint8_t value) { write_palette(&Rgb::r, value); }
void GraphicsDevice::write_blue(uint16_t, uint8_t value) { write_palette(&Rgb::b, value); }

void GraphicsDevice::write_palette(uint8_t Rgb::*colour, uint8_t value) {
  if (!analog_) return;  // digital mode: these are its fixed colour registers
  if (mode_256_)
    palette256_[palette_index_].*colour = value;
  else
    palette16_[palette_index_ & 15].*colour = value & intensity_bits;
}

uint8_t GraphicsDevice::read_mode_256_register(uint16_t port) {
  return mode_256_register_[port - mode_256_registers];
}

void GraphicsDevice::write_mode_256_register(uint16_t port, uint8_t value) {
  mode_256_register_[port - mode_256_registers] = value;
  if (port == mode_256_registers && value != mode_256_key) mode_256_ = false;
}

void GraphicsDevice::set_screen_mode(uint8_t ch) {
  screen_mode_ = ch;
  plain_screen();
}

void GraphicsDevice::plain_screen() {
  const uint8_t image = mixed_mode() ? image_flag : 0x00;
  parameters_ = {};
  parameters_[2] = (400 % 16) << 4;
  parameters_[3] = static_cast<uint8_t>(400 / 16 | image);
  parameters_[7] = image;
}

void GraphicsDevice::latch_frame() {
  frame_pages_[1] = frame_pages_[0];
  frame_pages_[0] = shown_page_;
}

GraphicsDevice::DisplayArea GraphicsDevice::display_area(int a) const {
  const uint8_t* p = &parameters_[4 * a];
  DisplayArea area;
  area.start = p[0] | p[1] << 8 | (p[2] & start_top_bits) << 16;
  area.lines = static_cast<uint16_t>(p[2] >> 4 | (p[3] & length_high_bits) << 4);
  area.image = p[3] & image_flag;
  return area;
}

const uint8_t* GraphicsDevice::plane(int page, int k) const {
  return pages_.data() + page * page_span + plane_offset(k);
}

uint8_t GraphicsDevice::pixel(int page, int x, int line) const {
  const int offset = (line * line_bytes + x / 8) % plane_size;
  const int bit = 7 - x % 8;
  uint8_t index = 0;
  for (int k = 0; k < planes; ++k) index |= ((plane(page, k)[offset] >> bit) & 1) << k;
  return index;
}

std::array<int32_t, GraphicsDevice::height> GraphicsDevice::line_offsets() const {
  std::array<int32_t, height> offsets;
  const DisplayArea first = display_area(0), second = display_area(1);
  for (int y = 0; y < height; ++y) {
    const bool in_first = y < first.lines;
    const DisplayArea& area = in_first ? first : second;
    const uint32_t line = in_first ? y : y - first.lines;
    // A plane holds 16K words; the GDC's address wraps inside it.
    const uint32_t word = (area.start + 40 * line) & 0x3FFF;
    offsets[y] = area.image == mixed_mode() ? static_cast<int32_t>(word * 2) : -1;
  }
  return offsets;
}

void GraphicsDevice::compose(uint8_t* rgb, int page) const {
  if (!mode_256_) {
    compose_16(rgb, page);
    return;
  }
  // 256 colours: page 0 holds index bits 0-3, page 1 bits 4-7.
  compose_lines(rgb, [&](int byte, int bit) {
    const Rgb& c = palette256_[page_index(0, byte, bit) | page_index(1, byte, bit) << 4];
    return Rgb{exchange_nibbles(c.r), exchange_nibbles(c.g), exchange_nibbles(c.b)};
  });
}

void GraphicsDevice::compose_16(uint8_t* rgb, int page) const {
  std::array<Rgb, 16> colours;
  for (int i = 0; i < 16; ++i) {
    if (analog_) {
      colours[i] = {static_cast<uint8_t>(17 * palette16_[i].r),
                    static_cast<uint8_t>(17 * palette16_[i].g),
                    static_cast<uint8_t>(17 * palette16_[i].b)};
    } else {  // digital: plane 0 blue, 1 red, 2 green; no fourth plane
      colours[i] = {static_cast<uint8_t>(i & 2 ? 255 : 0), static_cast<uint8_t>(i & 4 ? 255 : 0),
                    static_cast<uint8_t>(i & 1 ? 255 : 0)};
    }
  }
  compose_lines(rgb, [&](int byte, int bit) { return colours[page_index(page, byte, bit)]; });
}

uint8_t GraphicsDevice::page_index(int page, int byte, int bit) const {
  uint8_t index = 0;
  for (int k = 0; k < planes; ++k) index |= ((plane(page, k)[byte] >> bit) & 1) << k;
  return index;
}

// Every screen pixel from the plane byte and bit the display areas put
// there; lines outside both areas are black.
template <typename ColourOf>
void GraphicsDevice::compose_lines(uint8_t* rgb, ColourOf colour_of) const {
  const auto offsets = line_offsets();
  for (int y = 0; y < height; ++y) {
    uint8_t* out = rgb + y * width * 3;
    if (offsets[y] < 0) {
      std::memset(out, 0, width * 3);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour_of((offsets[y] + x / 8) % plane_size, 7 - x % 8);
      out[3 * x] = c.r;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.b;
    }
  }
}

}  // namespace pc98
