// What the five display modules share: the 640x400 screen, where an image
// is placed on it, which image columns a row shows, the wait at the end of
// a display, and each row as red, green and blue whatever form the decoder
// hands it in.
//
// A display module uses these in its operations:
//   open_output   place_image (the board displays last, after the set-up
//                 and the Ctrl-Break handler); pixel_span once the
//                 placement is known
//   set_colormap  keep the map in a KeptColormap (for -q)
//   write_rows    row_samples for each row, then the span's pixels
//   close_output  end_wait (or end_wait_begins and a wait of its own for
//                 the browsing displays)
#pragma once

#include <cstdint>

#include "viewer/core/decode_context.h"

constexpr int16_t screen_columns = 640;
constexpr int16_t screen_lines = 400;

// Where the image goes. Lines form a ring of 400: the next row of a
// display goes to line top_line, then on.
struct Placement {
  int16_t top_line = 0;      // (400 - height) div 2 up to 400 rows, else 0
  int16_t first_column = 0;  // screen column of every row's first pixel
  int16_t column_offset = 0; // image column shown in screen column first_column
};

// From width, height and start_column (-x). Images up to 640 wide are
// centred with the odd spare column on the right; a wider one shows 640
// columns from start_column when the image reaches start_column + 640,
// else from column 0. A negative start_column, or one whose 16-bit sum
// with 640 wraps (32128 and more), is taken as 0: such a value would have
// the rows read outside themselves.
Placement place_image(const DecodeContext& ctx);

// The screen columns a row covers: columns screen columns from
// placement.first_column on, showing image columns first_image_column on.
// Never more than the row holds nor more than the screen has.
struct PixelSpan {
  int16_t first_column = 0;
  int16_t columns = 0;
  int16_t first_image_column = 0;
};
PixelSpan pixel_span(const DecodeContext& ctx, const Placement& placement);

// A colour map as set_colormap hands it over, kept by the module until the
// rows are done (libjpeg owns it; no copy).
struct KeptColormap {
  ColorMap map{};
  int16_t colors = 0;
  int16_t components = 0;  // converted_components: 1 gray, 3 RGB, 4 CMYK
};
KeptColormap keep_colormap(const DecodeContext& ctx, int16_t colors, ColorMap map);

// The samples of one row over the span: red, green and blue, each pointing
// at image column span.first_image_column, span.columns samples long.
struct RowSamples {
  const uint8_t* red;
  const uint8_t* green;
  const uint8_t* blue;
};

// Where row_samples puts colour indexes translated through the map: a row
// shows at most 640 columns. Part of the module's record.
struct TranslatedRow {
  uint8_t component[3][screen_columns];
};

// Row r of rows, as three components: RGB (and the first three of CMYK)
// as they are; a gray row as red = green = blue; colour indexes (-q)
// translated through map into translated, valid until the next call.
// Without a kept map an index row shows as gray.
RowSamples row_samples(const DecodeContext& ctx, const RowBatch& rows, int16_t r,
                       const PixelSpan& span, const KeptColormap& map,
                       TranslatedRow& translated);

// The row counters of a board display, and the steps that begin each row
// on the board: its Y address, and for the scrolling boards (HPF, "写像")
// the display start once the screen has filled.
//
// line_count and scroll_count are unsigned: a JPEG is at most 65535 rows
// high, so the counters, which reach top_line + height and height - 400,
// never wrap, and line_count mod 400 is always a screen line. As signed
// 16-bit values they would turn negative from row 32767 on.
struct BoardLines {
  uint16_t line_count = 0;    // the next row goes to line line_count mod 400
  uint16_t scroll_count = 0;  // display start before the reduction mod 400
  int16_t wrap_count = 0;     // 0 until the screen has filled, then 1
};

struct BoardRowPorts {
  void (*set_y)(uint16_t y);
  // Null for a board that does not scroll (SPF).
  void (*set_display_start)(uint16_t s);
};

// The board steps of one row before its pixels: Y <- line_count mod 400,
// line_count + 1; on a scrolling board, from the 400th row of an image
// taller than 400 on, every row but the last moves the display start on by
// one line, and the Y address is set again (on HPF, setting the display
// start moves the board's address).
void start_board_row(BoardLines& lines, int32_t height, const BoardRowPorts& ports);

// The end of a display: unless no_key_wait (-n), the bell 07h as a line on
// standard output, then wait_key. With -n nothing is written or awaited.
void end_wait(const DecodeContext& ctx);
// The first half of end_wait: the bell unless -n, and whether the display
// is to wait now. The graphics-screen displays browse their saved lines in
// place of the key wait.
bool end_wait_begins(const DecodeContext& ctx);
