// What every file writer does at the end of its data.
#pragma once

#include "viewer/core/decode_context.h"

// Flushes out_file; write errors surface here at the latest, and end the
// run with "Output file write error". The data already written stays.
void flush_output_file(DecodeContext& ctx);
