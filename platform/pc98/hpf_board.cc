#include "platform/pc98/hpf_board.h"

#include <iterator>

namespace pc98 {
namespace {

constexpr uint16_t x_port = 0xD4;
constexpr uint16_t red_port = 0xD8, green_port = 0xDA, blue_port = 0xDC;

}  // namespace

// The board's picture shows while D0h has bits 7 and 0 set and 01 in bits
// 4-5, and bit 7 of D3h is clear. A word written to D4h or D6h sets the
// whole address, as its two bytes would, low byte first.
constexpr PortRow<HpfBoard> HpfBoard::ports[] = {
    {0xEE, 0xEE, nullptr, &HpfBoard::write_ee},                         // C0h at set-up: kept
    {0xD0, 0xD0, &HpfBoard::read_control, &HpfBoard::write_control},    // control (bits below)
    {0xD1, 0xD1, &HpfBoard::read_d1, &HpfBoard::write_d1},              // kept, no effect
    {0xD3, 0xD3, &HpfBoard::read_d3, &HpfBoard::write_d3},              // bit 7: pass-through
    {0xD4, 0xD4, &HpfBoard::read_x, &HpfBoard::write_x, nullptr, &HpfBoard::write_x_word, nullptr,
     &HpfBoard::write_addressed},  // X address, low byte; a loop of pixels from it
    {0xD5, 0xD5, &HpfBoard::read_x, &HpfBoard::write_x},                // X address, high byte
    {0xD6, 0xD6, &HpfBoard::read_y, &HpfBoard::write_y, nullptr, &HpfBoard::write_y_word},  // Y, low
    {0xD7, 0xD7, &HpfBoard::read_y, &HpfBoard::write_y},                // Y address, high byte
    {0xD8, 0xD8, nullptr, &HpfBoard::write_red},     // red of (X, Y); in clear mode all three
    {0xDA, 0xDA, nullptr, &HpfBoard::write_green},   // green of (X, Y)
    {0xDC, 0xDC, nullptr, &HpfBoard::write_blue},    // blue of (X, Y)
};

// The bits of D0h and D3h and the register lines: hpf_port_bits.h.
using hpf::board_enabled, hpf::board_on, hpf::clear_mode, hpf::frame_open, hpf::output_bits,
    hpf::pass_through, hpf::picture_out;
using hpf::first_green_register, hpf::first_red_register, hpf::green_register_line,
    hpf::last_green_register, hpf::last_red_register, hpf::red_register_line;

void HpfBoard::install(Bus& bus) { bus.install<ports, std::size(ports)>(*this); }

void HpfBoard::write_control(uint16_t, uint8_t value) {
  control_ = value;
  aim_line();
}

uint8_t HpfBoard::read_x(uint16_t port) { return register_byte(x_, port); }
void HpfBoard::write_x(uint16_t port, uint8_t value) {
  set_register_byte(x_, port, value);
  aim_pixel();
}
void HpfBoard::write_x_word(uint16_t, uint16_t value) {
  x_ = value;
  aim_pixel();
}
uint8_t HpfBoard::read_y(uint16_t port) { return register_byte(y_, port); }
void HpfBoard::write_y(uint16_t port, uint8_t value) {
  set_register_byte(y_, port, value);
  aim_line();
}
void HpfBoard::write_y_word(uint16_t, uint16_t value) {
  y_ = value;
  aim_line();
}

// The register lines lie below the frame's 400, so a pixel of the frame
// is never a register.
void HpfBoard::aim_line() {
  line_ = control_ & frame_open ? frame_.line(y_) : nullptr;
  aim_pixel();
}

// The members are read before the samples are stored (a byte store may
// alias them, and the compiler would fetch them again).
void HpfBoard::write_red(uint16_t, uint8_t value) {
  uint8_t* const pixel = pixel_;
  if (pixel == nullptr) return write_beside_frame(0, value);
  if (control_ & clear_mode) pixel[1] = pixel[2] = value;
  pixel[0] = value;
}

void HpfBoard::write_green(uint16_t, uint8_t value) {
  if (pixel_ == nullptr) return write_beside_frame(1, value);
  pixel_[1] = value;
}

void HpfBoard::write_blue(uint16_t, uint8_t value) {
  if (pixel_ != nullptr) pixel_[2] = value;
}

void HpfBoard::write_colour(int component, uint8_t value) {
  switch (component) {
    case 0: return write_red(red_port, value);
    case 1: return write_green(green_port, value);
    default: return write_blue(blue_port, value);
  }
}

// Whole pixels on an open line of the frame (or, in clear mode, red alone,
// which sets all three) are stored at once; anything else, registers
// included, goes through the ports' own steps.
bool HpfBoard::write_addressed(const AddressedWrites& w) {
  StreamColours colours{};
  if (!colour_streams(w, {red_port, green_port, blue_port}, colours)) return false;
  if (w.count == 0) return true;
  const bool on_line = line_ != nullptr && within_line(w);
  const bool cleared = w.streams == 1 && colours[0] == 0 && (control_ & clear_mode);
  if (on_line && (whole_pixels(w, colours) || cleared)) {
    uint8_t* const at = line_ + 3 * w.first_address;
    if (cleared)
      FrameMemory::put_gray_pixels(at, w.data[0].bytes, w.count);
    else
      FrameMemory::put_pixels(at, w.data[0].bytes, w.data[1].bytes, w.data[2].bytes, w.count);
    write_x_word(x_port, w.address(w.count - 1u));
    return true;
  }
  for (uint32_t i = 0; i < w.count; ++i) {
    write_x_word(x_port, w.address(i));
    for (int s = 0; s < w.streams; ++s) write_colour(colours[s], w.data[s].bytes[i]);
  }
  return true;
}

void HpfBoard::write_beside_frame(int component, uint8_t value) {
  if (component == 1 && y_ == green_register_line && x_ >= first_green_register &&
      x_ <= last_green_register) {
    green_registers_[x_ - first_green_register] = value;
  } else if (component == 0 && (control_ & clear_mode) && y_ == red_register_line &&
             x_ >= first_red_register && x_ <= last_red_register) {
    red_registers_[x_ - first_red_register] = value;
  }
}

bool HpfBoard::shows_picture() const {
  constexpr uint8_t switched_on = board_enabled | board_on;
  return (control_ & switched_on) == switched_on && (control_ & output_bits) == picture_out &&
         !(d3_ & pass_through);
}

}  // namespace pc98
