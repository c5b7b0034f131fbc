// One decoding through libjpeg, driving the chosen output module.
#pragma once

#include "viewer/core/decode_context.h"

// Reads the JPEG from ctx.in_file, calls select_output_module once the
// headers are known, then hands the rows to the module in batches of
// 8 x the largest vertical sampling factor; with -f through the fit and
// the run's other stages (viewer/run_stages.h). Errors end the run through
// ctx.errors.
void decode_run(DecodeContext& ctx);
