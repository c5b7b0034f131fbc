// The SPF board display: the board is programmed with its fixed register
// table, cleared and switched to its own picture; every pixel goes to it as
// 8-bit red, green and blue. The board has no display start, so rows past
// the 400th are written over the lines from the top.
#include "viewer/display/spf_display.h"

#include "platform/dos/dos_services.h"
#include "viewer/display/board_ports.h"
#include "viewer/display/display_common.h"
#include "viewer/display/pc98_services.h"

namespace {

struct RegisterValue {
  uint8_t index, value;
};
constexpr RegisterValue setup_registers[] = {
    {0x00, 0x6B}, {0x01, 0x50}, {0x02, 0x5B}, {0x03, 0x0E}, {0x04, 0x1A},
    {0x05, 0x02}, {0x06, 0x19}, {0x07, 0x19}, {0x08, 0x80}, {0x09, 0x0F},
    {0x0C, 0xFF}, {0x0D, 0xFF}, {0x1B, 0x01}, {0x1E, 0x8C}, {0x1F, 0x00},
};

struct SpfDisplay : OutputModule {
  BoardLines lines;  // only line_count: the board does not scroll
  Placement placement;
  PixelSpan span;
  KeptColormap map;
  TranslatedRow translated;
};

constexpr BoardRowPorts row_ports = {spf::set_y, nullptr};

// The board's registers and picture stay as they are.
void restore() {
  spf::show_board_picture(false);
  text_on();
}

// Stays installed after close_output: a Ctrl-Break while the rest of the
// file is read restores once more.
void on_ctrl_break() {
  restore();
  dos_exit(1);
}

void open_output(DecodeContext& ctx) {
  SpfDisplay& d = module_record<SpfDisplay>(ctx);
  for (const RegisterValue& r : setup_registers) spf::write_register(r.index, r.value);
  // One block write clears four pixels of a line.
  for (uint16_t x = 0; x < screen_columns; x += 4) {
    spf::set_x(x);
    for (uint16_t y = 0; y < screen_lines; ++y) {
      spf::set_y(y);
      spf::write_block(0x0000);
    }
  }
  text_off();
  graphics_off();
  text_off();
  graphics_off();
  spf::show_board_picture(true);
  hook_ctrl_break(on_ctrl_break);
  d.placement = place_image(ctx);
  d.span = pixel_span(ctx, d.placement);
  d.lines.line_count = static_cast<uint16_t>(d.placement.top_line);
}

void set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  module_record<SpfDisplay>(ctx).map = keep_colormap(ctx, colors, map);
}

void write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  SpfDisplay& d = module_record<SpfDisplay>(ctx);
  const PixelSpan& span = d.span;
  for (int16_t r = 0; r < count; ++r) {
    start_board_row(d.lines, ctx.height, row_ports);
    const RowSamples s = row_samples(ctx, rows, r, span, d.map, d.translated);
    for (int16_t i = 0; i < span.columns; ++i) {
      spf::set_x(static_cast<uint16_t>(span.first_column + i));
      spf::write_red(s.red[i]);
      spf::write_green(s.green[i]);
      spf::write_blue(s.blue[i]);
    }
  }
}

void close_output(DecodeContext& ctx) {
  end_wait(ctx);
  restore();
}

}  // namespace

void select_spf_display(DecodeContext& ctx) {
  SpfDisplay& d = make_module_record<SpfDisplay>(ctx);
  static_cast<OutputModule&>(d) = {open_output, set_colormap, write_rows, close_output};
}
