// The HPF board display: every pixel goes to the board as 8-bit red, green
// and blue through its ports. Images taller than 400 rows scroll through
// the board's display-start registers. The PC-9801's own text and graphics
// layers are hidden while the board's picture is up; the graphics layer is
// not shown again.
#include "viewer/display/hpf_display.h"

#include "platform/dos/dos_services.h"
#include "viewer/core/handler_record.h"
#include "viewer/display/board_ports.h"
#include "viewer/display/display_common.h"
#include "viewer/display/pc98_services.h"

namespace {

constexpr uint8_t board_enable = 0x80, frame_open = 0x40, picture_out = 0x30,
                  picture_on = 0x10, clear_mode = 0x04, board_on = 0x01;
constexpr uint8_t pass_through = 0x80;  // D3h bit 7

struct HpfDisplay : OutputModule {
  HandlerRecord handler_record;  // for the Ctrl-Break handler
  BoardLines lines;
  Placement placement;
  PixelSpan span;
  KeptColormap map;
  TranslatedRow translated;
  int16_t d3_bit7 = 0;  // bit 7 of D3h as found at set-up: 0 or 80h
};

constexpr BoardRowPorts row_ports = {hpf::set_y, hpf::set_display_start};

// Also sets the display start back to 0: X 86h and 87h are among the
// registers cleared.
void clear_registers() {
  hpf::set_y(hpf::green_register_line);
  for (uint16_t x = 0x80; x <= 0xA1; ++x) {
    hpf::set_x(x);
    hpf::write_green(0);
  }
  hpf::set_y(hpf::red_register_line);
  hpf::write_control_word(hpf::read_control_word() | clear_mode);
  for (uint16_t x = 0x180; x <= 0x188; ++x) {
    hpf::set_x(x);
    hpf::write_red(0);
  }
  hpf::write_control_word(hpf::read_control_word() & ~clear_mode);
}

// In clear mode a red write sets all three samples of the pixel.
void clear_frame() {
  // A word write, so 00h goes to D1h as well. Whether the board needs that
  // is not known; a byte write might leave it in another state, so the
  // word stays.
  hpf::write_control_word(static_cast<uint8_t>(hpf::read_control() | clear_mode));
  for (int16_t y = screen_lines - 1; y >= 0; --y) {
    hpf::set_y(y);
    for (uint16_t x = 0; x < screen_columns; ++x) {
      hpf::set_x(x);
      hpf::write_red(0);
    }
  }
  hpf::modify_control(clear_mode, 0);
}

void restore(int16_t d3_bit7) {
  if (d3_bit7 == pass_through) hpf::modify_d3(0, pass_through);
  clear_registers();
  hpf::modify_control(frame_open, 0);
  hpf::modify_control(picture_out, 0);
  hpf::modify_control(board_enable, 0);
  text_on();
}

void close_output(DecodeContext& ctx);

// Stays installed after close_output: a Ctrl-Break while the rest of the
// file is read restores once more. Once the run's record is gone, bit 7 of
// D3h counts as found clear.
void on_ctrl_break() {
  const HpfDisplay* display = claimed_record<HpfDisplay>(close_output);
  restore(display != nullptr ? display->d3_bit7 : 0);
  dos_exit(1);
}

void open_output(DecodeContext& ctx) {
  HpfDisplay& d = module_record<HpfDisplay>(ctx);
  d.handler_record.claim(d);
  d.d3_bit7 = hpf::read_d3() & pass_through;
  hpf::write_mode(0xC0);
  hpf::modify_control(0, board_enable);
  hpf::modify_control(0, board_on);
  clear_registers();
  hpf::modify_control(0, frame_open);
  clear_frame();
  if (d.d3_bit7 == pass_through) hpf::modify_d3(pass_through, 0);
  hpf::modify_control(picture_out, picture_on);
  text_off();
  graphics_off();
  hook_ctrl_break(on_ctrl_break);
  d.placement = place_image(ctx);
  d.span = pixel_span(ctx, d.placement);
  d.lines.line_count = static_cast<uint16_t>(d.placement.top_line);
}

void set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  module_record<HpfDisplay>(ctx).map = keep_colormap(ctx, colors, map);
}

void write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  HpfDisplay& d = module_record<HpfDisplay>(ctx);
  const PixelSpan& span = d.span;
  for (int16_t r = 0; r < count; ++r) {
    start_board_row(d.lines, ctx.height, row_ports);
    const RowSamples s = row_samples(ctx, rows, r, span, d.map, d.translated);
    for (int16_t i = 0; i < span.columns; ++i) {
      hpf::set_x(static_cast<uint16_t>(span.first_column + i));
      hpf::write_red(s.red[i]);
      hpf::write_green(s.green[i]);
      hpf::write_blue(s.blue[i]);
    }
  }
}

void close_output(DecodeContext& ctx) {
  end_wait(ctx);
  restore(module_record<HpfDisplay>(ctx).d3_bit7);
}

}  // namespace

void select_hpf_display(DecodeContext& ctx) {
  HpfDisplay& d = make_module_record<HpfDisplay>(ctx);
  static_cast<OutputModule&>(d) = {open_output, set_colormap, write_rows, close_output};
}
