// The two graphics pages of the "力技" and 386M displays.
#include "viewer/display/graphics_pages.h"

#include <cstring>

#include "platform/pc98/io.h"

int16_t first_pixel_byte(int32_t width) {
  const int32_t byte = 40 - (width + 7) / 16;
  return static_cast<int16_t>(byte < 0 ? 0 : byte);
}

void clear_both_pages() {
  for (int16_t page = 1; page >= 0; --page) {
    select_draw_page(page);
    for (uint16_t segment : plane_segments)
      std::memset(far_pointer(segment, 0), 0, 2 * plane_words);
  }
}

void load_restore_palette() {
  // Colour index bit 0 is blue, bit 1 red, bit 2 green, as on the
  // machine's digital screen; bit 3 picks the dim half.
  for (uint8_t i = 0; i < 16; ++i) {
    const uint8_t level = i < 8 ? 15 : 8;
    set_palette(i, i & 2 ? level : 0, i & 4 ? level : 0, i & 1 ? level : 0);
  }
}
