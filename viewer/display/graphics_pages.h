// The two graphics pages as the "力技", 386M and 16-colour displays draw
// on them: the row of eight bit planes a display composes before it
// reaches the screen (the 16-colour screen fills the first four), where a
// row's first pixel goes, the clearing of both pages and the palette the
// displays leave behind.
#pragma once

#include <cstdint>

#include "viewer/display/pc98_services.h"

constexpr int16_t plane_count = 8;  // page 0 planes 0-3, then page 1 planes 0-3

// One screen line of every plane, in near memory: buffer k goes to plane
// k mod 4 of page k div 4.
struct LineBuffers {
  uint8_t plane[plane_count][plane_line_bytes];
};

// A row of count 8-bit colour indexes into the line buffers, the first at
// bit 7 of byte first_byte: bit k of each index goes to buffer k. Every
// other bit of the buffers is cleared.
void compose_line(LineBuffers& buffers, int16_t first_byte, const uint8_t* indexes,
                  int16_t count);

// The byte a row's first pixel goes to (at bit 7): max(0, 40 - (width + 7)
// div 16). Unlike the board displays, the first pixel sits on a byte
// boundary, up to 7 columns left of the centred place.
int16_t first_pixel_byte(int32_t width);

// Page 1, then page 0: every plane zeroed through the window. The drawing
// page is left at 0.
void clear_both_pages();

// The palette DOS expects back: entries 0-7 the eight digital colours at
// full intensity, 8-15 the same at intensity 8.
void load_restore_palette();
