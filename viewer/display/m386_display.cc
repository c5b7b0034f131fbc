// The 386M display: the graphics screen in its 256-colour mode. Page 0's
// planes hold index bits 0-3 and page 1's bits 4-7, so a row of indexes is
// composed into the eight line buffers and put on the screen through the
// scroll ring, as the "力技" display does with its two pictures. RGB output
// reaches it colour-mapped, and the map becomes the palette; gray levels
// are taken as indexes, through whatever palette is loaded. The display
// ends the program itself in close_output.
#include "viewer/display/m386_display.h"

#include "viewer/core/indexed_output.h"
#include "viewer/display/graphics_ending.h"
#include "viewer/display/graphics_screen.h"
#include "viewer/display/pc98_services.h"

namespace {

struct M386Display : OutputModule {
  GraphicsScreen screen;
};

// The 256-colour palette takes its bytes with the two halves exchanged.
uint8_t swap_nibbles(uint8_t v) { return static_cast<uint8_t>(v << 4 | v >> 4); }

constexpr GraphicsEnding ending = {.leave_256_colours = true};

void m386_ctrl_break() { break_graphics_display(ending); }

void m386_open_output(DecodeContext& ctx) {
  hook_ctrl_break(m386_ctrl_break);
  clear_graphics_screen();
  show_graphics_screen(enter_256_colour_mode);
  graphics_screen_open(module_record<M386Display>(ctx).screen, ctx);
}

void m386_set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  if (ctx.output_space != ColorSpace::RGB) return;
  for (int16_t i = 0; i < colors; ++i)
    set_palette(static_cast<uint8_t>(i), swap_nibbles(map.component[0][i]),
                swap_nibbles(map.component[1][i]), swap_nibbles(map.component[2][i]));
}

void m386_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  GraphicsScreen& screen = module_record<M386Display>(ctx).screen;
  for (int16_t r = 0; r < count; ++r)
    graphics_screen_put(screen, rows.component[0][r] + screen.span.first_image_column);
}

[[noreturn]] void m386_close_output(DecodeContext& ctx) {
  end_graphics_display(ctx, module_record<M386Display>(ctx).screen.ring, ending);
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
