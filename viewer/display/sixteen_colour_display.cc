// The 16-colour screen: the PC-9801's graphics as its DOS programs use them,
// one page of four planes and the 16-entry analog palette, showing the
// picture as MAG output writes it: the same palette, on the 4-bit levels the
// analog palette holds, and the same index for every pixel.
//
// The palette is fitted to the whole picture, so the rows are kept as they
// come, as MAG output keeps them, and the picture is drawn once the last
// row is in: the palette loaded, then the rows mapped one after another,
// each put on the screen through the scroll ring as it comes. A tall
// picture thus scrolls as it is drawn and can then be browsed as on the
// other graphics-screen displays. The display ends the program itself in
// close_output.
#include "viewer/display/sixteen_colour_display.h"

#include <vector>

#include "viewer/core/indexed_output.h"
#include "viewer/core/kept_picture.h"
#include "viewer/display/graphics_ending.h"
#include "viewer/display/graphics_screen.h"
#include "viewer/display/pc98_services.h"
#include "viewer/palette/mag_colors.h"

namespace {

constexpr int16_t page_planes = 4;  // page 0's: a colour index of 4 bits

struct SixteenColourDisplay : OutputModule {
  MagColors colors;
  KeptPicture picture;
  GraphicsScreen screen;
};

constexpr GraphicsEnding ending = {};

void sixteen_colour_ctrl_break() { break_graphics_display(ending); }

void sixteen_colour_open_output(DecodeContext& ctx) {
  SixteenColourDisplay& d = module_record<SixteenColourDisplay>(ctx);
  hook_ctrl_break(sixteen_colour_ctrl_break);
  clear_graphics_screen();
  show_graphics_screen(set_analog_mode);
  // The page an earlier program left shown would hide the picture.
  select_shown_page(0);
  graphics_screen_open(d.screen, ctx, page_planes);
  keep_picture_open(d.picture, ctx);
}

void sixteen_colour_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  KeptPicture& picture = module_record<SixteenColourDisplay>(ctx).picture;
  for (int16_t r = 0; r < count; ++r) keep_row(picture, rows, r);
}

// The palette's colours lie on the 4-bit levels, v stored as v * 17; the
// entries a palette of fewer colours leaves are black.
void load_palette(const std::vector<PaletteColor>& palette) {
  for (uint8_t i = 0; i < 16; ++i) {
    const PaletteColor c = i < palette.size() ? palette[i] : PaletteColor{0, 0, 0};
    set_palette(i, static_cast<uint8_t>(c[0] / 17), static_cast<uint8_t>(c[1] / 17),
                static_cast<uint8_t>(c[2] / 17));
  }
}

// The mapping's threads have ended when it returns.
void draw_picture(DecodeContext& ctx, SixteenColourDisplay& d) {
  map_mag_colors(d.picture.rgb.data(), ctx.width, d.picture.rows, d.colors, load_palette,
                 [&](const uint8_t* indexes) {
                   graphics_screen_put(d.screen, indexes + d.screen.span.first_image_column);
                 });
  release_kept_picture(d.picture);
}

[[noreturn]] void sixteen_colour_close_output(DecodeContext& ctx) {
  SixteenColourDisplay& d = module_record<SixteenColourDisplay>(ctx);
  draw_picture(ctx, d);
  end_graphics_display(ctx, d.screen.ring, ending);
}

}  // namespace

void select_sixteen_colour_display(DecodeContext& ctx) {
  SixteenColourDisplay& d = make_module_record<SixteenColourDisplay>(ctx);
  d.open_output = sixteen_colour_open_output;
  d.write_rows = sixteen_colour_write_rows;
  d.close_output = sixteen_colour_close_output;
  require_gray_or_rgb(ctx, "16色 output must be grayscale or RGB");
  // 17 colours or more would be a 256-colour MAG file, which this screen
  // cannot show.
  d.colors.colors =
      own_palette_colors(ctx, 16, "-q: the 16色 screen shows at most 16 colours; 16 are used");
  d.colors.dither = ctx.dither;
  d.colors.shared = ctx.settings.shared_palette;  // -c
  reserve_kept_picture(ctx);
}
