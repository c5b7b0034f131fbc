// The "写像" board display: the board is initialised, cleared and switched
// on; every pixel goes through its single data port as red, green and blue
// bytes. Images taller than 400 rows scroll through the display-start port.
// The PC-9801's text and graphics layers are left alone.
#include "viewer/display/shazou_display.h"

#include "platform/dos/dos_services.h"
#include "viewer/display/board_ports.h"
#include "viewer/display/display_common.h"
#include "viewer/display/pc98_services.h"

namespace {

constexpr uint16_t picture_shown = 0x0040, clear_on = 0x0004, clear_off = 0x0008;
constexpr uint16_t frame_lines = 512;

struct ShazouDisplay : OutputModule {
  BoardLines lines;
  Placement placement;
  PixelSpan span;
  KeptColormap map;
  TranslatedRow translated;
};

constexpr BoardRowPorts row_ports = {shazou::set_y, shazou::set_display_start};

// Bit 2 of D2h stays set.
void restore() {
  shazou::write_d8(0x0000);
  shazou::set_display_start(0);
  shazou::write_control(shazou::read_control() & ~picture_shown);
}

// Stays installed after close_output: a Ctrl-Break while the rest of the
// file is read restores once more.
void on_ctrl_break() {
  restore();
  dos_exit(1);
}

void open_output(DecodeContext& ctx) {
  ShazouDisplay& d = module_record<ShazouDisplay>(ctx);
  shazou::write_control(0x0080);
  shazou::write_d8(0x0000);
  shazou::set_display_start(0);
  shazou::write_control((shazou::read_control() | clear_on) & ~clear_off);
  // The board moves X on after each blue byte: one address per line, and
  // the line's zero bytes in one string output.
  static constexpr uint8_t black_line[3 * screen_columns] = {};
  for (uint16_t y = 0; y < frame_lines; ++y) {
    shazou::set_x(0);
    shazou::set_y(y);
    shazou::write_data_run(black_line, sizeof black_line);
  }
  shazou::write_control(shazou::read_control() | picture_shown);
  hook_ctrl_break(on_ctrl_break);
  d.placement = place_image(ctx);
  d.span = pixel_span(ctx, d.placement);
  d.lines.line_count = static_cast<uint16_t>(d.placement.top_line);
}

void set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  module_record<ShazouDisplay>(ctx).map = keep_colormap(ctx, colors, map);
}

void write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  ShazouDisplay& d = module_record<ShazouDisplay>(ctx);
  const PixelSpan& span = d.span;
  for (int16_t r = 0; r < count; ++r) {
    start_board_row(d.lines, ctx.height, row_ports);
    const RowSamples s = row_samples(ctx, rows, r, span, d.map, d.translated);
    for (int16_t i = 0; i < span.columns; ++i) {
      shazou::set_x(static_cast<uint16_t>(span.first_column + i));
      shazou::write_data(s.red[i]);
      shazou::write_data(s.green[i]);
      shazou::write_data(s.blue[i]);
    }
  }
}

void close_output(DecodeContext& ctx) {
  end_wait(ctx);
  restore();
}

}  // namespace

void select_shazou_display(DecodeContext& ctx) {
  ShazouDisplay& d = make_module_record<ShazouDisplay>(ctx);
  static_cast<OutputModule&>(d) = {open_output, set_colormap, write_rows, close_output};
}
