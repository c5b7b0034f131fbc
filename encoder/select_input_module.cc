/*
 * Tries the forced formats in turn, Targa before FAL before IPR, and touches the input stream only
 * when none is set.
 */
#include "encoder/select_input_module.h"

#include "readers/fal_reader.h"
#include "readers/ipr_reader.h"
#include "readers/select_reader.h"
#include "readers/targa_reader.h"

void select_input_module(EncodeContext& ctx) {
  ReadContext& input = ctx.input;
  if (ctx.settings.forced_format.targa) return install_targa_reader(input);
  if (ctx.settings.forced_format.fal) return install_fal_reader(input);
  if (ctx.settings.forced_format.ipr) return install_ipr_reader(input);

  // Held as int, so EOF stays distinct from a byte of 0xFF.
  const int first = std::getc(input.in_file);
  if (first == EOF) ctx.errors->fail("Empty input file");
  if (!install_reader_for(input, first))
    ctx.errors->fail("Unrecognized input file format--did you forget -T ?");
  if (std::ungetc(first, input.in_file) == EOF) ctx.errors->fail("ungetc failed");
}
