// The shared display behaviour: placement, the pixel span, the end wait and
// the rows as three components.
#include "viewer/display/display_common.h"

#include <algorithm>

#include "platform/dos/console.h"
#include "viewer/display/pc98_services.h"

namespace {

// start_column as the -x rule may use it. The rule compares width with the
// 16-bit sum start_column + 640; where that sum would wrap, or the column
// is negative, the rule would start reading outside the row.
int16_t usable_start_column(int16_t column) {
  if (column < 0 || column > INT16_MAX - screen_columns) return 0;
  return column;
}

}  // namespace

Placement place_image(const DecodeContext& ctx) {
  Placement p;
  if (ctx.height <= screen_lines) p.top_line = static_cast<int16_t>((screen_lines - ctx.height) / 2);
  if (ctx.width <= screen_columns)
    p.first_column = static_cast<int16_t>((screen_columns - ctx.width) / 2);
  const int16_t column = usable_start_column(ctx.settings.start_column);
  // The view must be filled to its right edge: width 700 accepts column 60 and refuses 61, which
  // falls back to 0, not to the nearest column that fits.
  if (ctx.width > screen_columns && ctx.width >= int32_t{column} + screen_columns)
    p.column_offset = column;
  return p;
}

PixelSpan pixel_span(const DecodeContext& ctx, const Placement& placement) {
  PixelSpan span;
  span.first_column = placement.first_column;
  span.first_image_column = placement.column_offset;
  const int32_t room = screen_columns - placement.first_column;
  const int32_t left = ctx.width - placement.column_offset;
  // For a 3-pixel image at column 318, room is 322 and left is 3, so 3 columns show; a negative
  // result becomes 0, which gives row loops nothing to do.
  span.columns = static_cast<int16_t>(std::max<int32_t>(0, std::min(room, left)));
  return span;
}

KeptColormap keep_colormap(const DecodeContext& ctx, int16_t colors, ColorMap map) {
  // The component count is read from ctx now, so converted_components must be set before this
  // call.
  return {map, colors, ctx.converted_components};
}

RowSamples row_samples(const DecodeContext& ctx, const RowBatch& rows, int16_t r,
                       const PixelSpan& span, const KeptColormap& map,
                       TranslatedRow& translated) {
  const int16_t from = span.first_image_column;
  if (ctx.map_colors && map.map.component != nullptr && map.components > 0) {
    const uint8_t* index = rows.component[0][r] + from;
    const int planes = map.components >= 3 ? 3 : 1;
    uint8_t (&out)[3][screen_columns] = translated.component;
    for (int c = 0; c < planes; ++c) {
      const uint8_t* values = map.map.component[c];
      for (int16_t x = 0; x < span.columns; ++x) out[c][x] = values[index[x]];
    }
    // A gray map is translated once, and the one plane serves all three colours.
    if (planes == 1) return {out[0], out[0], out[0]};
    return {out[0], out[1], out[2]};
  }
  if (ctx.map_colors || ctx.delivered_components < 3) {
    const uint8_t* gray = rows.component[0][r] + from;
    return {gray, gray, gray};
  }
  return {rows.component[0][r] + from, rows.component[1][r] + from,
          rows.component[2][r] + from};
}

void start_board_row(BoardLines& lines, int32_t height, const BoardRowPorts& ports) {
  ports.set_y(lines.line_count % screen_lines);
  ++lines.line_count;
  if (ports.set_display_start == nullptr) return;
  bool scroll = false;
  if (lines.line_count == screen_lines && height != screen_lines) {
    ++lines.scroll_count;
    ++lines.wrap_count;
    scroll = true;
  } else if (lines.wrap_count != 0 && lines.line_count != height) {
    ++lines.scroll_count;
    scroll = true;
  }
  if (!scroll) return;
  ports.set_display_start(lines.scroll_count % screen_lines);
  // line_count has already moved on, so minus 1 names the line set at the top again.
  ports.set_y(static_cast<uint16_t>((lines.line_count - 1) % screen_lines));
}

void end_wait(const DecodeContext& ctx) {
  if (end_wait_begins(ctx)) wait_key();
}

bool end_wait_begins(const DecodeContext& ctx) {
  if (ctx.settings.no_key_wait) return false;
  // The bell goes out before the caller starts its wait.
  console_line("\x07");
  return true;
}
