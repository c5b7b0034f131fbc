// The SPF board display: the board is programmed with its fixed register
// table, cleared and switched to its own picture; every pixel goes to it as
// 8-bit red, green and blue. The board has no display start, so rows past
// the 400th are written over the lines from the top. The rest of the
// display is the board displays' body (board_display.h).
#include "viewer/display/spf_display.h"

#include "viewer/display/board_display.h"
#include "viewer/display/board_ports.h"
#include "viewer/display/pc98_services.h"

namespace {

struct RegisterValue {
  uint8_t index, value;
};
constexpr RegisterValue setup_registers[] = {
    {0x00, 0x6B}, {0x01, 0x50}, {0x02, 0x5B}, {0x03, 0x0E}, {0x04, 0x1A},
    {0x05, 0x02}, {0x06, 0x19}, {0x07, 0x19}, {0x08, 0x80}, {0x09, 0x0F},
    {0x0C, 0xFF}, {0x0D, 0xFF}, {0x1B, 0x01}, {0x1E, 0x8C}, {0x1F, 0x00},
};

void spf_set_up(BoardDisplay&) {
  for (const RegisterValue& r : setup_registers) spf::write_register(r.index, r.value);
  // One block write clears four pixels of a line.
  static constexpr uint16_t black_blocks[screen_lines] = {};
  for (uint16_t x = 0; x < screen_columns; x += 4) {
    spf::set_x(x);
    spf::write_blocks(0, black_blocks, screen_lines);
  }
  // The layers are hidden twice before the board's picture comes on: the
  // board's known set-up sequence. Each BIOS call is also a point where
  // the machine's time moves and a pending Ctrl-Break is taken, so the
  // second pair is not a no-op to drop.
  text_off();
  graphics_off();
  text_off();
  graphics_off();
  spf::show_board_picture(true);
}

// The board's registers and picture stay as they are, and so does the
// PC-9801's hidden graphics layer.
void spf_restore(const BoardDisplay*) {
  spf::show_board_picture(false);
  text_on();
}

extern const BoardSteps spf_board;
void spf_ctrl_break() { break_board_display(spf_board); }

// No display start: the board does not scroll.
constexpr BoardSteps spf_board = {spf_set_up, spf_restore, spf_ctrl_break, {spf::set_y, nullptr},
                                  spf::write_pixels};

}  // namespace

void select_spf_display(DecodeContext& ctx) { select_board_display(ctx, spf_board); }
