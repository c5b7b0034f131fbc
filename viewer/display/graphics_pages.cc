// The two graphics pages of the "力技", 386M and 16-colour displays.
#include "viewer/display/graphics_pages.h"

#include <cstring>

#include "platform/pc98/io.h"

namespace {

// Index bit k in bit 0 of byte k: eight indexes so spread, each shifted to
// its pixel's bit, add up to the eight buffers' bytes of those pixels.
struct SpreadBits {
  uint64_t of[256];
  constexpr SpreadBits() : of() {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k) of[v] |= static_cast<uint64_t>(v >> k & 1) << (8 * k);
  }
};
constexpr SpreadBits spread;

}  // namespace

void compose_line(LineBuffers& buffers, int16_t first_byte, const uint8_t* indexes,
                  int16_t count) {
  std::memset(&buffers, 0, sizeof buffers);
  for (int16_t i = 0; i < count; i += 8) {
    uint8_t group[8] = {};
    const int16_t n = count - i < 8 ? static_cast<int16_t>(count - i) : int16_t{8};
    std::memcpy(group, indexes + i, static_cast<size_t>(n));
    uint64_t bytes = 0;
    for (int j = 0; j < 8; ++j) bytes |= spread.of[group[j]] << (7 - j);
    const int16_t at = static_cast<int16_t>(first_byte + i / 8);
    for (int k = 0; k < plane_count; ++k) buffers.plane[k][at] = static_cast<uint8_t>(bytes >> (8 * k));
  }
}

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
