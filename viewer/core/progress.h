// The progress display that all the file writers share, on standard
// output: a row of "o" marks, one per 8 rows, which "O" marks overwrite from
// the left as rows are written (common/progress_bar.h: how a terminal
// shows it).
#pragma once

#include "viewer/core/decode_context.h"

// At the end of open_output: the title, then the row of "o" marks between
// the cursor save and restore sequences. passes: how often the writer goes
// through the rows, the first time as they come; a terminal's bar stands
// for all of them.
void progress_begin(const DecodeContext& ctx, const char* title, int passes = 1);

// After writing row i of a batch (i counted from 0 within the batch).
void progress_mark(const DecodeContext& ctx, int i);

// After a row of a later pass (MAG maps and encodes the kept rows once the
// last is in): the specified marks are the first pass's, so this moves
// only a terminal's bar.
void progress_pass_row(const DecodeContext& ctx);

// The writer is done: a terminal's bar ends its line.
void progress_end(const DecodeContext& ctx);
