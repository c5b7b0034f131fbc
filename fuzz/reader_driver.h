// Runs one reader on a stream as a program does: installer, open_input,
// then, for an image either program would take, read_row for every row,
// then close_input. Each row buffer is exactly width bytes, and the buffers
// of components the image does not have are absent, so that a reader
// writing past its row is caught.
#pragma once

#include <cstdio>

#include "readers/core/read_context.h"

// Images of more pixels than this are opened but not read: a short file may
// claim 65500 x 65500 pixels, which the module would fill with white for
// minutes, and the fuzzer is after faults, not patience.
constexpr long fuzz_pixel_budget = 1L << 20;

// With read_rows false only open_input and close_input run. settings are
// the reading's, as pxc's command line would make them.
void fuzz_reader(void (*install)(ReadContext&), std::FILE* input, bool read_rows = true,
                 const ReaderSettings& settings = {});
