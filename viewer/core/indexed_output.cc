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
