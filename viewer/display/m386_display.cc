// The 386M display: the graphics screen in its 256-colour mode. Page 0's
// planes hold index bits 0-3 and page 1's bits 4-7, so a row of indexes is
// composed into the eight line buffers and put on the screen through the
// scroll ring, as the "力技" display does with its two pictures. RGB output
// reaches it colour-mapped, and the map becomes the palette; gray levels
// are taken as indexes, through whatever palette is loaded. The display
// ends the program itself in close_output.
#include "viewer/display/m386_display.h"

#include <string>

#include "platform/dos/console.h"
#include "viewer/core/indexed_output.h"
#include "viewer/display/display_common.h"
#include "viewer/display/graphics_ending.h"
#include "viewer/display/graphics_pages.h"
#include "viewer/display/pc98_services.h"
#include "viewer/display/scroll_ring.h"

namespace {

struct M386Display : OutputModule {
  PixelSpan span;  // first_column, column_offset and the columns a row shows
  int16_t first_byte = 0;
  LineBuffers line_buffers = {};
  ScrollRing ring;
};

// The 256-colour palette takes its bytes with the two halves exchanged.
uint8_t swap_nibbles(uint8_t v) { return static_cast<uint8_t>(v << 4 | v >> 4); }

constexpr GraphicsEnding ending = {.leave_256_colours = true};

void m386_ctrl_break() { break_graphics_display(ending); }

void m386_open_output(DecodeContext& ctx) {
  hook_ctrl_break(m386_ctrl_break);
  console_line(std::string(clear_text_screen) + hide_cursor + hide_function_keys);
  clear_both_pages();
  enter_256_colour_mode();
  select_draw_page(0);
  graphics_on();
  set_graphics_mode();

  M386Display& d = module_record<M386Display>(ctx);
  ring_open(d.ring, ctx.height);
  d.span = pixel_span(ctx, place_image(ctx));
  d.first_byte = first_pixel_byte(ctx.width);
}

void m386_set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  if (ctx.output_space != ColorSpace::RGB) return;
  for (int16_t i = 0; i < colors; ++i)
    set_palette(static_cast<uint8_t>(i), swap_nibbles(map.component[0][i]),
                swap_nibbles(map.component[1][i]), swap_nibbles(map.component[2][i]));
}

void m386_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  M386Display& d = module_record<M386Display>(ctx);
  for (int16_t r = 0; r < count; ++r) {
    compose_line(d.line_buffers, d.first_byte, rows.component[0][r] + d.span.first_image_column,
                 d.span.columns);
    ring_put_line(d.ring, d.line_buffers);
  }
}

[[noreturn]] void m386_close_output(DecodeContext& ctx) {
  end_graphics_display(ctx, module_record<M386Display>(ctx).ring, ending);
}

}  // namespace

void select_m386_display(DecodeContext& ctx) {
  M386Display& d = make_module_record<M386Display>(ctx);
  d.open_output = m386_open_output;
  d.set_colormap = m386_set_colormap;
  d.write_rows = m386_write_rows;
  d.close_output = m386_close_output;
  require_indexed_output(ctx, "386M output must be grayscale or RGB");
}
