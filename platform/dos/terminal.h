// The terminal as the keyboard: the terminal keys are read from (standard
// input, or the live view's own terminal where standard input is none) is
// put in raw mode (no line buffering, no echo; Ctrl-C still raises SIGINT)
// the first time a key is awaited, and set back as it was when the process
// ends, also when a signal ends it. One terminal at most is the keyboard.
//
// A picture drawn on a terminal (the live view of the screen; standard
// output, or the controlling terminal where standard output is redirected)
// takes the terminal's alternate screen with the cursor hidden; the same
// restore leaves it, so the user's screen comes back whichever way the
// program ends. A stop (Ctrl-Z) gives the terminal back too, until the
// program continues.
#pragma once

// Standard input holds the program's data (pxv - reads its JPEG there), so
// no key may be taken from it: keys then come from the controlling
// terminal (/dev/tty), as a DOS program with its input redirected reads
// them from CON, or from a window; with neither, the keys have ended. Set
// by the program before its first key wait; false until then.
void set_standard_input_is_data(bool is_data);
bool standard_input_is_data();

// Puts the terminal on fd in raw mode, unless a terminal already is;
// nothing for a pipe or a file.
void terminal_raw_begin(int fd);

// Switches the terminal on fd (standard output, or the controlling
// terminal) to its alternate screen, cleared, with the cursor hidden.
void terminal_screen_begin(int fd);

// The program's console text hid the cursor of the terminal on fd (or,
// hidden false, showed it again): it is shown again when the program ends,
// whichever way, and hidden again when a stopped program continues.
void terminal_cursor_hidden(int fd, bool hidden);

// True once after the alternate screen was left and taken again (the
// program was stopped with Ctrl-Z and continued): what was drawn is gone.
bool terminal_screen_lost();

// Sets the terminal back (colours, scroll region, cursor, main screen, the
// input's mode, a cursor the console hid); safe to call from a signal
// handler and more than once.
void terminal_restore();
