#include "encoder/select_input_module.h"

#include "encoder/core/encode_context.h"
#include "encoder/readers/fal_reader.h"
#include "encoder/readers/gif_reader.h"
#include "encoder/readers/ipr_reader.h"
#include "encoder/readers/mag_reader.h"
#include "encoder/readers/png_reader.h"
#include "encoder/readers/ppm_reader.h"
#include "encoder/readers/targa_reader.h"

void select_input_module(EncodeContext& ctx) {
  if (ctx.settings.forced_format.targa) return install_targa_reader(ctx);
  if (ctx.settings.forced_format.fal) return install_fal_reader(ctx);
  if (ctx.settings.forced_format.ipr) return install_ipr_reader(ctx);

  const int first = std::getc(ctx.in_file);
  switch (first) {
    case EOF: ctx.errors->fail("Empty input file");
    // A Targa file starts with the length of its identification field,
    // which is 0 in most files; others need -T.
    case 0x00: install_targa_reader(ctx); break;
    case 'G': install_gif_reader(ctx); break;
    case 'P': install_ppm_reader(ctx); break;
    case 'M': install_mag_reader(ctx); break;  // "MAKI02"
    // The first byte of the PNG signature, which the reader checks whole.
    case 0x89: install_png_reader(ctx); break;
    default: ctx.errors->fail("Unrecognized input file format--did you forget -T ?");
  }
  if (std::ungetc(first, ctx.in_file) == EOF) ctx.errors->fail("ungetc failed");
}
