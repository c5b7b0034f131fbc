// The boards' port operations.
#include "viewer/display/board_ports.h"

#include <initializer_list>

#include "platform/pc98/io.h"

namespace {

// The loop of count steps from first on: the address, then one write of
// each stream.
void write_loop(uint16_t address_port, uint16_t first, uint16_t count,
                std::initializer_list<AddressedWrites::Stream> streams) {
  AddressedWrites w;
  w.address_port = address_port;
  w.first_address = first;
  w.count = count;
  // w.streams is both the count and the next free index, so the streams keep the order of the
  // list. The callers here pass one or three.
  for (const AddressedWrites::Stream& stream : streams) w.data[w.streams++] = stream;
  outs_addressed(w);
}

}  // namespace

namespace hpf {
namespace {

// Spins without a time limit until bit 5 reads 0.
void wait_text_gdc() {
  while (inp(text_gdc_status) & 0x20) {
  }
}

}  // namespace

void write_mode(uint8_t value) { outp(mode_port, value); }
uint8_t read_control() { return inp(control_port); }
// Clearing comes before setting, so a bit in both masks ends up set, and a bit in neither is
// written back as read. With A6h at the port, clear 0Fh and set 01h give A0h, then A1h.
void modify_control(uint8_t clear, uint8_t set) {
  outp(control_port, static_cast<uint8_t>((inp(control_port) & ~clear) | set));
}
uint16_t read_control_word() { return inpw(control_port); }
void write_control_word(uint16_t value) { outpw(control_port, value); }
uint8_t read_d3() { return inp(d3_port); }
void modify_d3(uint8_t clear, uint8_t set) {
  outp(d3_port, static_cast<uint8_t>((inp(d3_port) & ~clear) | set));
}

void set_x(uint16_t x) { outpw(x_port, x); }
void set_y(uint16_t y) { outpw(y_port, y); }
void write_red(uint8_t value) { outp(red_port, value); }
void write_green(uint8_t value) { outp(green_port, value); }
void write_blue(uint8_t value) { outp(blue_port, value); }
void write_pixels(uint16_t first_x, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  uint16_t count) {
  write_loop(x_port, first_x, count, {{red_port, red}, {green_port, green}, {blue_port, blue}});
}
void write_reds(uint16_t first_x, const uint8_t* reds, uint16_t count) {
  write_loop(x_port, first_x, count, {{red_port, reds}});
}

// The start line travels as two green samples: s = 300 (12Ch) sends 2Ch, then 01h. Each byte has
// its own wait, directly before its write. X and Y are both overwritten, so a caller must set them
// again before it writes pixels.
void set_display_start(uint16_t s) {
  set_y(green_register_line);
  set_x(display_start_x);
  wait_text_gdc();
  write_green(s & 0xFF);
  set_x(display_start_x + 1);
  wait_text_gdc();
  write_green(s >> 8);
}

}  // namespace hpf

namespace spf {

// The index goes first, as it picks the register the value is for; the two writes belong together.
void write_register(uint8_t index, uint8_t value) {
  outp(index_port, index);
  outp(value_port, value);
}
void set_x(uint16_t x) { outpw(x_port, x); }
void set_y(uint16_t y) { outpw(y_port, y); }
void write_red(uint8_t value) { outp(red_port, value); }
void write_green(uint8_t value) { outp(green_port, value); }
void write_blue(uint8_t value) { outp(blue_port, value); }
void write_pixels(uint16_t first_x, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  uint16_t count) {
  write_loop(x_port, first_x, count, {{red_port, red}, {green_port, green}, {blue_port, blue}});
}
void write_block(uint16_t value) { outpw(red_port, value); }
void write_blocks(uint16_t first_y, const uint16_t* blocks, uint16_t count) {
  write_loop(y_port, first_y, count, {{red_port, nullptr, blocks}});
}
void show_board_picture(bool on) { outp(picture_port, on ? 1 : 0); }

}  // namespace spf

namespace shazou {

uint16_t read_control() { return inpw(control_port); }
void write_control(uint16_t value) { outpw(control_port, value); }
void write_d8(uint16_t value) { outpw(d8_port, value); }
void set_x(uint16_t x) { outpw(x_port, x); }
void set_y(uint16_t y) { outpw(y_port, y); }
void write_data(uint8_t value) { outp(data_port, value); }
// The board moves X on after each blue byte, so one set_x serves a whole run. The count is in
// bytes, three to a pixel: 640 pixels take 1920.
void write_data_run(const uint8_t* bytes, uint16_t count) { outsb(data_port, bytes, count); }
void write_pixels(uint16_t first_x, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                  uint16_t count) {
  // All three streams share one port, so only their order tells the board which colour a byte is.
  write_loop(x_port, first_x, count, {{data_port, red}, {data_port, green}, {data_port, blue}});
}
void set_display_start(uint16_t s) { outpw(display_start_port, s); }

}  // namespace shazou
