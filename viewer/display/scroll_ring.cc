// The scroll ring of the graphics-screen displays: the lines, the GDC
// scroll and the saved lines of tall images.
#include "viewer/display/scroll_ring.h"

#include <cstring>

#include "platform/dos/console.h"
#include "platform/dos/far_heap.h"
#include "platform/pc98/io.h"
#include "viewer/display/display_common.h"

namespace {

// What the far heap must keep free beside the saved lines.
constexpr uint32_t heap_reserve = 32768;

constexpr uint8_t esc = 0x1B, space = 0x20, carriage_return = 0x0D;

uint8_t* screen_line(int16_t plane, int16_t line) {
  return far_pointer(plane_segments[plane % 4], static_cast<uint16_t>(plane_line_bytes * line));
}

uint8_t* saved_row(const ScrollRing& ring, int16_t plane, int16_t row) {
  return ring.saved_lines[plane] + static_cast<uint32_t>(plane_line_bytes) * row;
}

// The display start for the ring's scroll count. The count is read as
// unsigned: past 32767 rows it leaves the signed range, and the 16-bit
// word still counts on (at most 65135, for the tallest image).
void scroll_to_count(const ScrollRing& ring) {
  gdc_scroll(static_cast<int16_t>(static_cast<uint16_t>(ring.scroll_count) % screen_lines),
             ring.scroll_flag);
}

// Every plane of screen line and saved row, page 0 first, through a
// temporary: the swap of browsing.
void swap_line(ScrollRing& ring, int16_t line, int16_t row) {
  uint8_t held[plane_line_bytes];
  for (int16_t k = 0; k < ring.planes; ++k) {
    if (k % 4 == 0) select_draw_page(k / 4);
    uint8_t* screen = screen_line(k, line);
    uint8_t* saved = saved_row(ring, k, row);
    std::memcpy(held, screen, plane_line_bytes);
    std::memcpy(screen, saved, plane_line_bytes);
    std::memcpy(saved, held, plane_line_bytes);
  }
}

}  // namespace

void ring_open(ScrollRing& ring, int32_t height, int16_t planes) {
  ring.planes = planes;
  ring.scroll_flag = read_scroll_flag();
  if (height <= screen_lines) ring.next_line = static_cast<int16_t>((screen_lines - height) / 2);
  if (height > screen_lines && height <= 2 * screen_lines) {
    ring.extra_lines = static_cast<int16_t>(height - screen_lines);
    ring.keep_lines = 1;
  }
  if (ring.keep_lines != 1) return;

  const uint32_t block = static_cast<uint32_t>(ring.extra_lines) * plane_line_bytes;
  bool obtained = far_free_size() >= ring.planes * block + heap_reserve;
  for (int16_t k = 0; obtained && k < ring.planes; ++k) {
    ring.saved_lines[k] = static_cast<uint8_t*>(far_allocate(block));
    obtained = ring.saved_lines[k] != nullptr;
  }
  if (!obtained) {
    ring_release(ring);
    console_line("\nNot enough memory.\n");
  }
}

void ring_put_line(ScrollRing& ring, const LineBuffers& line_buffers) {
  if (ring.next_line == screen_lines) {
    ring.next_line = 0;
    ++ring.wrap_count;
  }
  if (ring.wrap_count > 0) {
    if (ring.keep_lines == 1) {
      for (int16_t k = 0; k < ring.planes; ++k) {
        if (k % 4 == 0) select_draw_page(k / 4);
        std::memcpy(saved_row(ring, k, ring.scroll_count), screen_line(k, ring.next_line),
                    plane_line_bytes);
      }
    }
    ++ring.scroll_count;
    scroll_to_count(ring);
  }
  for (int16_t k = 0; k < ring.planes; ++k) {
    if (k % 4 == 0) select_draw_page(k / 4);
    std::memcpy(screen_line(k, ring.next_line), line_buffers.plane[k], plane_line_bytes);
  }
  ++ring.next_line;
}

void ring_browse(ScrollRing& ring) {
  for (;;) {
    const KeyCode k = read_key_code();
    if (k.key_code == key_up && ring.next_line > 0) {
      --ring.scroll_count;
      --ring.next_line;
      scroll_to_count(ring);
      swap_line(ring, ring.next_line, ring.scroll_count);
    } else if (k.key_code == key_down && ring.next_line < ring.extra_lines) {
      swap_line(ring, ring.next_line, ring.scroll_count);
      ++ring.scroll_count;
      ++ring.next_line;
      scroll_to_count(ring);
    } else if (k.character_code == esc || k.character_code == space ||
               k.character_code == carriage_return) {
      return;
    }
  }
}

ScrollRing::~ScrollRing() { ring_release(*this); }

void ring_release(ScrollRing& ring) {
  for (uint8_t*& block : ring.saved_lines) {
    far_release(block);
    block = nullptr;
  }
  ring.keep_lines = 0;
}

void ring_end_wait(const DecodeContext& ctx, ScrollRing& ring) {
  if (ring.keep_lines != 1) {
    end_wait(ctx);
  } else if (end_wait_begins(ctx)) {
    ring_browse(ring);
  }
}
