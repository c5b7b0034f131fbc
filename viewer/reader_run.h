// The run of a picture that is no JPEG: one of the readers (readers/) is
// the source of its rows, and the output module takes them through the
// interface it takes a JPEG's through.
#pragma once

#include "readers/core/read_context.h"
#include "viewer/core/decode_context.h"

// input holds the reader select_source installed. Reads the header, calls
// select_output_module, then hands the rows on in batches of
// picture_batch_rows (viewer/core/row_sink.h), through the colour mapping
// (viewer/color/color_stage.h) where the module takes colour indexes.
// Errors end the run through ctx.errors.
void reader_run(DecodeContext& ctx, ReadContext& input);
