// Runs a reader inside a test as a program would: installer, open_input,
// read_row height times, close_input. For files the reader reads to the
// end; failures end the process and are tested through the programs
// instead.
#pragma once

#include <string>

#include "readers/core/read_context.h"
#include "tools/testcard.h"

struct ReaderResult {
  Image image;  // components 1 or 3, as the module reported
  ColorSpace color_space = ColorSpace::Unknown;
  // read_row in force after open_input and after each call, to see a
  // preloading module hand over.
  std::vector<void (*)(ReadContext&, RowBuffers)> row_operations;
};

// With regular_file false the bytes come through a stream that is no
// regular file (as from a pipe), which cannot be read at offsets.
ReaderResult read_with_module(void (*install)(ReadContext&), const std::string& file,
                              bool regular_file = true);
