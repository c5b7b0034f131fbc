// What every file writer does with its rows and at the end of its data.
#pragma once

#include "viewer/core/decode_context.h"
#include "viewer/core/row_packer.h"

// Rows 0..count-1 of rows, packed, each written with one call; with marks,
// each followed by its progress mark.
void put_packed_rows(DecodeContext& ctx, RowPacker& packer, int16_t count, const RowBatch& rows,
                     bool marks);

// Flushes out_file; write errors surface here at the latest, and end the
// run with "Output file write error"; the unfinished file then goes with
// the run's end (common/output_files.h).
void flush_output_file(DecodeContext& ctx);
