// The getopt-style option scanner both programs use. Only "-" introduces
// options; scanning stops at the first operand.
#pragma once

#include <cstdint>

constexpr int option_end = -1;

extern int16_t option_index;          // argument being examined; 1 at start
extern const char* option_argument;   // argument of the option just returned

// --help and --version, which both programs answer at once.
constexpr int option_help = -2;
constexpr int option_version = -3;

// Returns the next option letter, '?' for a refused option or a missing
// argument (both reported on the error stream), option_help or
// option_version for those two arguments, or option_end. Any other
// argument beginning with "--" ends the options and is dropped.
int next_option(int argc, char* const argv[], const char* options);

// True for "--help" and "--version".
bool is_info_option(const char* arg);

// Back to the state at program start (for the tests).
void reset_option_scanner();

// Reads an option's number as a "%d" conversion does: leading blanks and a
// sign, then digits up to the first other character ("50x" gives 50). False
// when no digit is there. Values beyond the range of int stop at its ends.
bool scan_option_number(const char* text, int& value);
