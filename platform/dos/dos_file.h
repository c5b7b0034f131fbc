// Buffered files as the DOS runtime opens them. Binary modes ("rb", "wb")
// pass bytes untranslated; text mode ("rt") is what the header files of raw
// RGB data are read with: the host's stdio already leaves CR LF to the
// scanning routines, which take CR as white space.
#pragma once

#include <cstdio>

// A folder is no file: opening one fails (errno EISDIR), as under DOS.
std::FILE* dos_open(const char* name, const char* mode);

// True when both names exist and are one file (same device and inode),
// however they are spelt. Used to keep an output from clobbering an input.
bool same_file(const char* a, const char* b);

// same_file for the two operands of a run, where "-" stands for standard
// input (as the input) or standard output (as the output). A stream
// compares only where it is a regular file: a pipe or a terminal holds
// nothing that writing could destroy.
bool same_file_operand(const char* input, const char* output);

// A DOS read call (INT 21h AH=3Fh) through the stream's buffer: like every
// DOS call it first serves a pending Ctrl-Break.
size_t dos_read(void* buffer, size_t size, std::FILE* file);
