// What the displays on the PC-9801's own graphics screen ("力技", 386M and
// the 16-colour screen) share from their set-up to their last row: the
// screen taken over from DOS, and each row of colour indexes placed,
// composed into the line buffers and put on through the scroll ring. Their
// end is graphics_ending.
//
//   open_output   hook_ctrl_break; clear_graphics_screen; what the display
//                 does in between (the retrace of "力技"); show_graphics_screen
//                 with its mode; its palette; graphics_screen_open
//   write_rows    graphics_screen_put for each row (the 16-colour screen,
//                 which keeps its rows, in close_output)
#pragma once

#include <cstdint>

#include "viewer/core/decode_context.h"
#include "viewer/display/display_common.h"
#include "viewer/display/graphics_pages.h"
#include "viewer/display/scroll_ring.h"

struct GraphicsScreen {
  PixelSpan span;          // first_column, column_offset and the columns a row shows
  int16_t first_byte = 0;  // b0, where a row's first pixel goes
  LineBuffers line_buffers = {};
  ScrollRing ring;
};

// The text screen cleared, its cursor and function-key line hidden (written
// as a line); both graphics pages cleared, the drawing page left at 0.
void clear_graphics_screen();

// mode (set_analog_mode, or enter_256_colour_mode for 386M), then drawing
// page 0 and the graphics layer on, in 640x400.
void show_graphics_screen(void (*mode)());

// The ring for the picture's height, drawing planes planes (all eight, or
// page 0's four), then the placement: the span and the first byte.
void graphics_screen_open(GraphicsScreen& screen, const DecodeContext& ctx,
                          int16_t planes = plane_count);

// A row of span.columns colour indexes onto the ring's next line: bit k of
// each index to line buffer k, the first at bit 7 of first_byte.
void graphics_screen_put(GraphicsScreen& screen, const uint8_t* indexes);
