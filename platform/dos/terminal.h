// Standard input as the keyboard: a terminal is put in raw mode (no line
// buffering, no echo; Ctrl-C still raises SIGINT) the first time a key is
// awaited, and set back as it was when the process ends, also when a signal
// ends it.
//
// A picture drawn on the terminal (the live view of the screen) takes the
// terminal's alternate screen with the cursor hidden; the same restore
// leaves it, so the user's screen comes back whichever way the program
// ends. A stop (Ctrl-Z) gives the terminal back too, until the program
// continues.
#pragma once

// Puts a terminal on standard input in raw mode, once; nothing for a pipe.
void terminal_raw_begin();

// Switches standard output, a terminal, to its alternate screen, cleared,
// with the cursor hidden.
void terminal_screen_begin();

// True once after the alternate screen was left and taken again (the
// program was stopped with Ctrl-Z and continued): what was drawn is gone.
bool terminal_screen_lost();

// Sets the terminal back (colours, scroll region, cursor, main screen, the
// input's mode); safe to call from a signal handler and more than once.
void terminal_restore();
