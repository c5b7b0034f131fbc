// The encoder's console progress bar: every reader ends a successful
// open_input by announcing itself (reader_opened), and pxc's announce is
// input_progress_begin; the compression then prints one "O" per MCU row as
// it starts it (common/progress_bar.h: how a terminal shows it).
#pragma once

#include "encoder/core/encode_context.h"

// The title line, then height / 16 "o" marks between cursor save and
// restore, each followed by a newline (on standard output).
void input_progress_begin(const EncodeContext& ctx, const char* title);

// The same as the reader's announce: run is the EncodeContext.
void announce_input(void* run, const char* title);

// The compression starts an MCU row of rows image rows: its "O".
void input_progress_mark(const EncodeContext& ctx, int32_t rows);

// The JPEG is written: a terminal's bar ends its line.
void input_progress_end(const EncodeContext& ctx);
