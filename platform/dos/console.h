// Console output, as the DOS runtime gives it to the programs.
//
// Texts live in the sources as UTF-8. They are written as they are, or as
// Shift-JIS when the host locale's codeset is Shift-JIS (CP932), which is
// what a PC-9801 console shows.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Reads the locale once; the programs call it first thing in main().
void console_init();

// Writes text to stream (stdout or stderr), converting it for the console.
void console_write(std::FILE* stream, std::string_view text);

void console_printf(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void console_vprintf(std::FILE* stream, const char* format, va_list args);

// Converts UTF-8 text to Shift-JIS; characters without a Shift-JIS form
// become '?'. Exposed for the tests.
std::string console_to_sjis(std::string_view utf8);
