// The board displays' shared body.
#include "viewer/display/board_display.h"

#include "platform/dos/dos_services.h"
#include "viewer/display/pc98_services.h"

namespace {

// The record is claimed before the handler is hooked, so a Ctrl-Break from then on can find it.
// The line counter starts at the placement's top line, not at 0.
void board_open_output(DecodeContext& ctx) {
  BoardDisplay& d = module_record<BoardDisplay>(ctx);
  d.handler_record.claim(d);
  d.board->set_up(d);
  hook_ctrl_break(d.board->ctrl_break);
  d.placement = place_image(ctx);
  d.span = pixel_span(ctx, d.placement);
  d.lines.line_count = static_cast<uint16_t>(d.placement.top_line);
}

void board_set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  module_record<BoardDisplay>(ctx).map = keep_colormap(ctx, colors, map);
}

// The line counter in d.lines runs on from batch to batch, so batches must come top to bottom,
// without gaps. The row's port steps go first, as write_pixels is given columns but no line.
void board_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  BoardDisplay& d = module_record<BoardDisplay>(ctx);
  const PixelSpan& span = d.span;
  for (int16_t r = 0; r < count; ++r) {
    start_board_row(d.lines, ctx.height, d.board->row_ports);
    const RowSamples s = row_samples(ctx, rows, r, span, d.map, d.translated);
    d.board->write_pixels(static_cast<uint16_t>(span.first_column), s.red, s.green, s.blue,
                          static_cast<uint16_t>(span.columns));
  }
}

void board_close_output(DecodeContext& ctx) {
  end_wait(ctx);
  const BoardDisplay& d = module_record<BoardDisplay>(ctx);
  d.board->restore(&d);
}

}  // namespace

// Only the address of board is kept, so it must outlive the record.
void select_board_display(DecodeContext& ctx, const BoardSteps& board) {
  BoardDisplay& d = make_module_record<BoardDisplay>(ctx);
  d.board = &board;
  d.open_output = board_open_output;
  d.set_colormap = board_set_colormap;
  d.write_rows = board_write_rows;
  d.close_output = board_close_output;
}

// Boards are told apart by address: the handler must pass the same BoardSteps object as the
// selection did, or restore gets null.
void break_board_display(const BoardSteps& board) {
  const BoardDisplay* d = claimed_record<BoardDisplay>(board_close_output);
  board.restore(d != nullptr && d->board == &board ? d : nullptr);
  dos_exit(1);
}
