// The progress display that all five file writers share, on standard
// output: a row of "o" marks, one per 8 rows, which "O" marks overwrite from
// the left as rows are written.
#pragma once

#include "viewer/core/decode_context.h"

// At the end of open_output: the title, then the row of "o" marks between
// the cursor save and restore sequences.
void progress_begin(const DecodeContext& ctx, const char* title);

// After writing row i of a batch (i counted from 0 within the batch).
void progress_mark(const DecodeContext& ctx, int i);
