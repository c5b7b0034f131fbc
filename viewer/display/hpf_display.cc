// The HPF board display: every pixel goes to the board as 8-bit red, green
// and blue through its ports. Images taller than 400 rows scroll through
// the board's display-start registers. The PC-9801's own text and graphics
// layers are hidden while the board's picture is up; the graphics layer is
// not shown again. The rest of the display is the board displays' body
// (board_display.h).
#include "viewer/display/hpf_display.h"

#include "viewer/display/board_display.h"
#include "viewer/display/board_ports.h"
#include "viewer/display/pc98_services.h"

namespace {

// Also sets the display start back to 0: X 86h and 87h are among the
// registers cleared.
void clear_registers() {
  hpf::set_y(hpf::green_register_line);
  for (uint16_t x = hpf::first_green_register; x <= hpf::last_green_register; ++x) {
    hpf::set_x(x);
    hpf::write_green(0);
  }
  hpf::set_y(hpf::red_register_line);
  hpf::write_control_word(hpf::read_control_word() | hpf::clear_mode);
  for (uint16_t x = hpf::first_red_register; x <= hpf::last_red_register; ++x) {
    hpf::set_x(x);
    hpf::write_red(0);
  }
  hpf::write_control_word(hpf::read_control_word() & ~hpf::clear_mode);
}

// In clear mode a red write sets all three samples of the pixel.
void clear_frame() {
  // A word write, so 00h goes to D1h as well. Whether the board needs that
  // is not known; a byte write might leave it in another state, so the
  // word stays.
  hpf::write_control_word(static_cast<uint8_t>(hpf::read_control() | hpf::clear_mode));
  static constexpr uint8_t black_line[screen_columns] = {};
  for (int16_t y = screen_lines - 1; y >= 0; --y) {
    hpf::set_y(y);
    hpf::write_reds(0, black_line, screen_columns);
  }
  hpf::modify_control(hpf::clear_mode, 0);
}

void hpf_set_up(BoardDisplay& d) {
  d.d3_bit7 = hpf::read_d3() & hpf::pass_through;
  hpf::write_mode(0xC0);
  hpf::modify_control(0, hpf::board_enabled);
  hpf::modify_control(0, hpf::board_on);
  clear_registers();
  hpf::modify_control(0, hpf::frame_open);
  clear_frame();
  if (d.d3_bit7 == hpf::pass_through) hpf::modify_d3(hpf::pass_through, 0);
  hpf::modify_control(hpf::output_bits, hpf::picture_out);
  text_off();
  graphics_off();
}

// Bit 0 of D0h stays set, EEh is not written again, and the PC-9801's
// graphics layer stays hidden. Once the run's record is gone, bit 7 of D3h
// counts as found clear.
void hpf_restore(const BoardDisplay* d) {
  if (d != nullptr && d->d3_bit7 == hpf::pass_through) hpf::modify_d3(0, hpf::pass_through);
  clear_registers();
  hpf::modify_control(hpf::frame_open, 0);
  hpf::modify_control(hpf::output_bits, 0);
  hpf::modify_control(hpf::board_enabled, 0);
  text_on();
}

extern const BoardSteps hpf_board;
void hpf_ctrl_break() { break_board_display(hpf_board); }

constexpr BoardSteps hpf_board = {hpf_set_up, hpf_restore, hpf_ctrl_break,
                                  {hpf::set_y, hpf::set_display_start},
                                  hpf::write_pixels};

}  // namespace

void select_hpf_display(DecodeContext& ctx) { select_board_display(ctx, hpf_board); }
