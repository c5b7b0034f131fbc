// The body the three full-colour board displays share, HPF, SPF and
// "写像": each board gives its set-up, its restore steps, its Ctrl-Break
// handler and how one row's pixels go to its ports; the board display does
// what the three do alike.
//
//   open_output   the board's set-up, its Ctrl-Break handler, then the
//                 placement, last, as the boards have it
//   set_colormap  keeps the map (for -q)
//   write_rows    for each row: the board's row steps (Y address, display
//                 start; display_common.h), the row as red, green and blue,
//                 then each pixel: its X address and its three samples
//   close_output  end_wait, then the board's restore steps; returns
#pragma once

#include <cstdint>

#include "viewer/core/decode_context.h"
#include "viewer/core/handler_record.h"
#include "viewer/display/display_common.h"

struct BoardDisplay;

// What a board gives the board display.
struct BoardSteps {
  // The board's set-up, up to its picture shown and the PC-9801's layers
  // hidden where the board hides them; before the Ctrl-Break handler.
  void (*set_up)(BoardDisplay& d);
  // After the end wait, and from the Ctrl-Break handler, where d is null
  // once the run's record is gone.
  void (*restore)(const BoardDisplay* d);
  // The board's own Ctrl-Break handler, a bare function as DOS calls it:
  // break_board_display with this board.
  void (*ctrl_break)();
  BoardRowPorts row_ports;
  // The pixels of a row: for each of count screen columns from first_x on,
  // its X address, then its red, green and blue samples, as one loop of
  // port writes.
  void (*write_pixels)(uint16_t first_x, const uint8_t* red, const uint8_t* green,
                       const uint8_t* blue, uint16_t count);
};

// The record of a board display.
struct BoardDisplay : OutputModule {
  const BoardSteps* board = nullptr;
  HandlerRecord handler_record;  // for the Ctrl-Break handler
  BoardLines lines;
  Placement placement;
  PixelSpan span;
  KeptColormap map;
  TranslatedRow translated;
  int16_t d3_bit7 = 0;  // HPF: bit 7 of D3h as found at set-up, 0 or 80h
};

// The selection step of the board's display: its record and operations.
void select_board_display(DecodeContext& ctx, const BoardSteps& board);

// The body of a board's Ctrl-Break handler: the board's restore steps (with
// the running display's record when it is this board's), then the end of
// the program with status 1. It stays installed after close_output, so a
// Ctrl-Break while the rest of the file is read restores once more.
[[noreturn]] void break_board_display(const BoardSteps& board);
