// The "写像" board display: the board is initialised, cleared and switched
// on; every pixel goes through its single data port as red, green and blue
// bytes. Images taller than 400 rows scroll through the display-start port.
// The PC-9801's text and graphics layers are left alone. The rest of the
// display is the board displays' body (board_display.h).
#include "viewer/display/shazou_display.h"

#include "viewer/display/board_display.h"
#include "viewer/display/board_ports.h"

namespace {

constexpr uint16_t picture_shown = 0x0040, clear_on = 0x0004, clear_off = 0x0008;
constexpr uint16_t frame_lines = 512;

void shazou_set_up(BoardDisplay&) {
  shazou::write_control(0x0080);
  shazou::write_d8(0x0000);
  shazou::set_display_start(0);
  shazou::write_control((shazou::read_control() | clear_on) & ~clear_off);
  // The board moves X on after each blue byte: one address per line, and
  // the line's zero bytes in one string output.
  static constexpr uint8_t black_line[3 * screen_columns] = {};
  for (uint16_t y = 0; y < frame_lines; ++y) {
    shazou::set_x(0);
    shazou::set_y(y);
    shazou::write_data_run(black_line, sizeof black_line);
  }
  shazou::write_control(shazou::read_control() | picture_shown);
}

// Bit 2 of D2h stays set.
void shazou_restore(const BoardDisplay*) {
  shazou::write_d8(0x0000);
  shazou::set_display_start(0);
  shazou::write_control(shazou::read_control() & ~picture_shown);
}

extern const BoardSteps shazou_board;
void shazou_ctrl_break() { break_board_display(shazou_board); }

constexpr BoardSteps shazou_board = {shazou_set_up, shazou_restore, shazou_ctrl_break,
                                     {shazou::set_y, shazou::set_display_start},
                                     shazou::write_pixels};

}  // namespace

void select_shazou_display(DecodeContext& ctx) { select_board_display(ctx, shazou_board); }
