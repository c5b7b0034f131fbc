#pragma once

#include <cstdint>

#include "viewer/core/decode_context.h"

// -W, the "力技" page-flip display: two 16-colour pictures on the two
// graphics pages, shown in turn at every vertical retrace (unless -p).
void select_rikiwaza_display(DecodeContext& ctx);

// The two page colours of a pixel at dither column x on screen line y.
struct PagePair {
  uint8_t page0;
  uint8_t page1;
};
PagePair reduce_pixel(uint8_t red, uint8_t green, uint8_t blue, int16_t x, int16_t y);
