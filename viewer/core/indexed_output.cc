/*
 * Settles in the selection step which rows a module will get: other colour spaces are refused, and
 * map_colors and wanted_colors are adjusted in the context.
 */
#include "viewer/core/indexed_output.h"

void require_gray_or_rgb(DecodeContext& ctx, const char* refusal) {
  if (ctx.output_space != ColorSpace::Grayscale && ctx.output_space != ColorSpace::RGB)
    ctx.errors->fail(refusal);
}

void require_indexed_output(DecodeContext& ctx, const char* refusal) {
  require_gray_or_rgb(ctx, refusal);
  if (ctx.output_space == ColorSpace::RGB) {
    ctx.map_colors = true;
    if (ctx.wanted_colors > 256) ctx.wanted_colors = 256;
  }
}

int16_t own_palette_colors(DecodeContext& ctx, int16_t most, const char* lowered) {
  int16_t colors = 16;
  if (ctx.map_colors) {
    if (ctx.wanted_colors < 2) ctx.errors->fail("Cannot quantize to fewer than 2 colors");
    if (ctx.wanted_colors > most) ctx.errors->trace(lowered);
    colors = ctx.wanted_colors > most ? most : ctx.wanted_colors;
  }
  // Cleared only after the test above has read it; a second call would therefore return 16.
  ctx.map_colors = false;
  return colors;
}
