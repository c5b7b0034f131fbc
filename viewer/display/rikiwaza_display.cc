// The "力技" display: the PC-9801's 16-colour graphics made to show more by
// drawing a different picture on each page and flipping the shown page at
// every vertical retrace, so that the eye mixes each pixel's two colours.
//
// Each row is reduced pixel by pixel to two colour indexes (red and blue
// at three mixed levels, green at seven, with ordered dither), composed
// into the eight line buffers and put on the screen through the scroll
// ring. The display ends the program itself in close_output.
#include "viewer/display/rikiwaza_display.h"

#include "viewer/core/handler_record.h"
#include "viewer/display/display_common.h"
#include "viewer/display/graphics_ending.h"
#include "viewer/display/graphics_screen.h"
#include "viewer/display/pc98_services.h"

namespace {

// Bit 0 of a colour index is blue, bit 1 red, bits 2-3 a four-level green;
// entries are (red, green, blue) in 4-bit intensities.
constexpr uint8_t flip_palette[16][3] = {
    {0, 0, 0},   {0, 0, 15},   {15, 0, 0},   {15, 0, 15},   {0, 6, 0},   {0, 6, 15},
    {15, 6, 0},  {15, 6, 15},  {0, 11, 0},   {0, 11, 15},   {15, 11, 0}, {15, 11, 15},
    {0, 15, 0},  {0, 15, 15},  {15, 15, 0},  {15, 15, 15},
};

// Indexed 4 (x mod 4) + (y mod 4), and 2 (x mod 2) + (y mod 2).
constexpr uint8_t dither_4x4[16] = {0, 12, 3, 15, 8, 4, 11, 7, 2, 14, 1, 13, 10, 6, 9, 5};
constexpr uint8_t dither_2x2[4] = {0, 3, 2, 1};

// The 5-bit sample to the display's levels: red and blue 0..32 (a page
// colour comes on at 16 and at 32 with the dither added), green 0..24
// (a green level step every 8).
constexpr uint8_t tone_rb[32] = {0,  1,  1,  2,  2,  3,  4,  4,  5,  6,  6,
                                 7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                 18, 20, 21, 23, 24, 26, 27, 29, 30, 32};
constexpr uint8_t tone_g[32] = {0,  1,  1,  2,  3,  3,  4,  5,  5,  6,  7,
                                7,  8,  9,  9,  10, 11, 11, 12, 13, 13, 14,
                                15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

struct RikiwazaDisplay : OutputModule {
  HandlerRecord handler_record;  // for the retrace and Ctrl-Break handlers
  bool page_flip = false;        // without -p: the pages alternate
  // Written only by the retrace handler.
  volatile int16_t shown_page = 0;
  InterruptHandler saved_vector = nullptr;
  int16_t retrace_hooked = 0;
  KeptColormap colormap;      // for -q: the rows are indexes into it
  TranslatedRow translated;
  uint8_t page_indexes[screen_columns];  // of a row: page 0's index, page 1's above it
  GraphicsScreen screen;
};

[[noreturn]] void rikiwaza_close_output(DecodeContext& ctx);

void load_flip_palette() {
  for (uint8_t i = 0; i < 16; ++i)
    set_palette(i, flip_palette[i][0], flip_palette[i][1], flip_palette[i][2]);
}

// Interrupt time: only shown_page and the shown-page register are touched.
// Without its record (the run has gone) the handler only does its duties.
void rikiwaza_retrace() {
  RikiwazaDisplay* d = claimed_record<RikiwazaDisplay>(rikiwaza_close_output);
  if (d == nullptr) return retrace_handler_duties(nullptr);
  d->shown_page = static_cast<int16_t>(d->shown_page ^ 1);
  select_shown_page(d->shown_page);
  retrace_handler_duties(d->saved_vector);
}

// -p leaves the screen as it is. The retrace vector is put back only once
// it has been taken: a Ctrl-Break during the set-up would otherwise install
// an empty retrace vector. Once the run's record is gone, the screen is
// restored as without -p.
GraphicsEnding ending_of(const RikiwazaDisplay* d) {
  GraphicsEnding ending;
  ending.restore_screen = d == nullptr || d->page_flip;
  if (d != nullptr && d->retrace_hooked) ending.retrace_vector = &d->saved_vector;
  return ending;
}

void rikiwaza_ctrl_break() {
  break_graphics_display(ending_of(claimed_record<RikiwazaDisplay>(rikiwaza_close_output)));
}

void rikiwaza_open_output(DecodeContext& ctx) {
  RikiwazaDisplay& d = module_record<RikiwazaDisplay>(ctx);
  d.page_flip = !ctx.settings.no_page_flip;
  d.handler_record.claim(d);
  hook_ctrl_break(rikiwaza_ctrl_break);
  clear_graphics_screen();
  if (d.page_flip) {
    d.saved_vector = hook_retrace(rikiwaza_retrace);
    d.retrace_hooked = 1;
  }
  show_graphics_screen(set_analog_mode);
  load_flip_palette();
  graphics_screen_open(d.screen, ctx);
}

// Grayscale and colour-mapped rows come as one component; row_samples
// gives them as red, green and blue through the kept map.
void rikiwaza_set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  module_record<RikiwazaDisplay>(ctx).colormap = keep_colormap(ctx, colors, map);
}

// Page 0's index goes to buffers 0-3, page 1's to buffers 4-7.
void put_row(RikiwazaDisplay& d, const RowSamples& row, int16_t y) {
  int16_t x = d.screen.span.first_column;
  for (int16_t i = 0; i < d.screen.span.columns; ++i, ++x) {
    const PagePair pages = reduce_pixel(row.red[i], row.green[i], row.blue[i], x, y);
    d.page_indexes[i] = static_cast<uint8_t>(pages.page0 | pages.page1 << 4);
  }
  graphics_screen_put(d.screen, d.page_indexes);
}

void rikiwaza_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  RikiwazaDisplay& d = module_record<RikiwazaDisplay>(ctx);
  for (int16_t r = 0; r < count; ++r) {
    // Line 400 is drawn as line 0; 400 is a multiple of 4, so the dither
    // patterns do not see the difference.
    put_row(d, row_samples(ctx, rows, r, d.screen.span, d.colormap, d.translated),
            d.screen.ring.next_line);
  }
}

[[noreturn]] void rikiwaza_close_output(DecodeContext& ctx) {
  RikiwazaDisplay& d = module_record<RikiwazaDisplay>(ctx);
  end_graphics_display(ctx, d.screen.ring, ending_of(&d));
}

}  // namespace

void select_rikiwaza_display(DecodeContext& ctx) {
  RikiwazaDisplay& d = make_module_record<RikiwazaDisplay>(ctx);
  d.open_output = rikiwaza_open_output;
  d.set_colormap = rikiwaza_set_colormap;
  d.write_rows = rikiwaza_write_rows;
  d.close_output = rikiwaza_close_output;
}

PagePair reduce_pixel(uint8_t red, uint8_t green, uint8_t blue, int16_t x, int16_t y) {
  const uint8_t t = dither_4x4[(x & 3) << 2 | (y & 3)];
  const uint8_t u = dither_2x2[(x & 1) << 1 | (y & 1)];
  const uint8_t dr = static_cast<uint8_t>(tone_rb[red >> 3] + t);
  const uint8_t db = static_cast<uint8_t>(tone_rb[blue >> 3] + t);
  const uint8_t dg = static_cast<uint8_t>(tone_g[green >> 3] + u);
  const uint8_t first = static_cast<uint8_t>((db >= 16) | (dr >= 16) << 1 | (dg >> 3) << 2);
  const uint8_t second =
      static_cast<uint8_t>((db >= 32) | (dr >= 32) << 1 | ((dg + 4) >> 3) << 2);
  // Which page carries the brighter half, scattered over the screen.
  const bool swapped = ((y >> 2) ^ (x >> 2) ^ (x >> 1) ^ x) & 1;
  return swapped ? PagePair{second, first} : PagePair{first, second};
}
