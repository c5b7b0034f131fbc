// Standard input as the keyboard: a terminal is put in raw mode (no line
// buffering, no echo; Ctrl-C still raises SIGINT) the first time a key is
// awaited, and set back as it was when the process ends, also when a signal
// ends it.
#pragma once

// Puts a terminal on standard input in raw mode, once; nothing for a pipe.
void terminal_raw_begin();

// Sets the terminal back; safe to call from a signal handler and more than
// once.
void terminal_restore();
