// Standard output as the stream of the progress displays of both programs.
//
// Progress is information, never the product. A run whose picture goes to
// standard output shows none (the picture must be all the stream holds),
// and a stream that stops taking text (a reader that went away, a full
// disk) is given up while the conversion goes on: with progress shown,
// SIGPIPE is ignored, so a closed pipe is a failed write and not the end
// of the run.
#pragma once

#include <string_view>

// Each program's settings hold progress_shown: off when the picture goes to
// standard output. The calls below take it.

// Once the command line is read: with progress shown, the closed-pipe rule.
void start_progress_stream(bool progress_shown);

// Text of a progress display, written through the console, unless the
// display is off or the stream has failed.
void progress_text(bool progress_shown, std::string_view text);

// Hands what was written to the stream at once (a terminal or pipe would
// hold it until a line or a buffer is full).
void progress_flush(bool progress_shown);
