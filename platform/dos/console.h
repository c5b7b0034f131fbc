// Console output, as the DOS runtime gives it to the programs.
//
// Texts live in the sources as UTF-8. They are written as they are, or as
// Shift-JIS when the host locale's codeset is Shift-JIS (CP932), which is
// what a PC-9801 console shows.
//
// The PC-9801 console's own sequences ("\x1b[2J" clear, "\x1b[>5h" and
// "\x1b[>5l" cursor off and on, "\x1b[>1h" and "\x1b[>1l" function-key
// line off and on) are passed through unchanged into files and pipes. A
// host terminal is not the PC-9801's text screen: there the cursor
// sequences become the terminal's own, and the clear and the function-key
// line, which belong to the emulated text screen, are left out (with the
// line end of a line that held nothing else). Every write is a DOS call: a
// pending Ctrl-Break is served first.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Reads the locale once; the programs call it first thing in main().
void console_init();

// True where a locale's name alone shows that its codeset is not Shift-JIS
// (C, POSIX, or a UTF-8 codeset part), so console_init need not load it.
bool locale_name_rules_out_sjis(std::string_view name);

// Writes text to stream (stdout or stderr), converting it for the console.
void console_write(std::FILE* stream, std::string_view text);

void console_printf(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void console_vprintf(std::FILE* stream, const char* format, va_list args);

// While a live view draws on the terminal, the text meant for a stream that
// is a terminal goes to sink instead, so that it lands beside the picture
// and not across it. Null gives the terminal back.
using ConsoleTerminalSink = void (*)(std::FILE* stream, std::string_view text);
void set_console_terminal_sink(ConsoleTerminalSink sink);

// Writes text and a newline to standard output, as puts does: "write X as
// a line".
void console_line(std::string_view text);

// The PC-9801 console sequences in text rewritten for a host terminal; a
// sequence split over two writes passes unchanged. Exposed for the tests.
std::string console_for_terminal(std::string_view text);

// Converts UTF-8 text to Shift-JIS; characters without a Shift-JIS form
// become '?'. Exposed for the tests.
std::string console_to_sjis(std::string_view utf8);
