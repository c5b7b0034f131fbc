// The encoder's console progress bar: every input module ends a successful
// open_input with input_progress_begin; the compression then prints one "O"
// per MCU row as it starts it (common/progress_bar.h: how a terminal shows
// it).
#pragma once

#include "encoder/core/encode_context.h"

// The title line, then height / 16 "o" marks between cursor save and
// restore, each followed by a newline (on standard output). A size the
// library cannot take (empty, or past its limit) is refused first, with
// its own message.
void input_progress_begin(const EncodeContext& ctx, const char* title);

// The compression starts an MCU row of rows image rows: its "O".
void input_progress_mark(const EncodeContext& ctx, int32_t rows);

// The JPEG is written: a terminal's bar ends its line.
void input_progress_end(const EncodeContext& ctx);
