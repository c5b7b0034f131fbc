// The getopt-style option scanner both programs use. Only "-" introduces
// options; scanning stops at the first operand.
#pragma once

#include <cstdint>

constexpr int option_end = -1;

extern int16_t option_index;          // argument being examined; 1 at start
extern const char* option_argument;   // argument of the option just returned

// Returns the next option letter, '?' for a refused option or a missing
// argument (both reported on the error stream), or option_end.
int next_option(int argc, char* const argv[], const char* options);

// Back to the state at program start (for the tests).
void reset_option_scanner();

// Reads an option's number as a "%d" conversion does: leading blanks and a
// sign, then digits up to the first other character ("50x" gives 50). False
// when no digit is there. Values beyond the range of int stop at its ends.
bool scan_option_number(const char* text, int& value);
