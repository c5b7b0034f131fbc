// The ScrollRing: the 400-line screen of the graphics-screen displays seen
// as a ring. Rows go to the line after the last; once the screen has
// filled, every row scrolls it up by one through the GDC, so the newest
// row is always on the bottom line. For images of 401 to 800 rows the
// lines scrolled off are saved in far memory, and after decoding the
// arrow keys swap them back in, one line a key press.
//
// A ring draws on the eight planes of both pages ("力技", 386M) or on page
// 0's four alone (the 16-colour screen, which shows one page).
//
//   open_output   ring_open (height)
//   write_rows    ring_put_line (the composed line buffers) for each row
//   close_output  ring_browse as the end wait when keep_lines is 1, then
//                 ring_release
#pragma once

#include <cstdint>

#include "viewer/core/decode_context.h"
#include "viewer/display/graphics_pages.h"

struct ScrollRing {
  ScrollRing() = default;
  ScrollRing(const ScrollRing&) = delete;
  ScrollRing& operator=(const ScrollRing&) = delete;
  // The saved lines go with the ring also where ring_release is never
  // reached (a Ctrl-Break ends the program from its handler).
  ~ScrollRing();

  int16_t next_line = 0;     // line of the next row; 400: the screen has just filled
  int16_t wrap_count = 0;    // how often the screen has filled
  int16_t scroll_count = 0;  // rows since the screen first filled; next row of saved_lines
  int16_t extra_lines = 0;   // height - 400 when 400 < height <= 800
  int16_t keep_lines = 0;    // 1 while saved_lines exist
  uint8_t scroll_flag = 0;   // the byte F of gdc_scroll
  int16_t planes = plane_count;  // line buffers 0..planes-1 are drawn and saved
  // Row i of buffer k holds plane k (LineBuffers order) of image row i.
  uint8_t* saved_lines[plane_count] = {};
};

// Reads the scroll flag, puts next_line at the top line and, for 401 to
// 800 rows, allocates the saved lines of the planes drawn. When the far
// heap cannot spare them with 32 KiB to go, "\nNot enough memory.\n" is
// written as a line and the display goes on without browsing.
void ring_open(ScrollRing& ring, int32_t height, int16_t planes = plane_count);

// Puts one composed row on the next line, scrolling (and saving the line
// it covers) once the screen is full. Leaves the drawing page at the last
// page drawn on (1 for eight planes).
void ring_put_line(ScrollRing& ring, const LineBuffers& line_buffers);

// Reads keys until Esc, space or Return: up shows the row above the top
// one, down the row below the bottom one, as long as there is one.
void ring_browse(ScrollRing& ring);

// The end wait of the graphics-screen displays: end_wait, with ring_browse
// in place of the key wait while saved lines exist.
void ring_end_wait(const DecodeContext& ctx, ScrollRing& ring);

// Gives the saved lines back, each once.
void ring_release(ScrollRing& ring);
