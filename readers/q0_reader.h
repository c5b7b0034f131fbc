// Raw RGB (Q0) input: height rows of width pixels R, G, B, top row first,
// with the size in a header file beside the data. The FAL and IPR readers
// both look for a ".fal" header first, then an ".ipr" one; they differ only
// in their title and in whether -X and -Y apply when neither exists.
#pragma once

#include <string>

#include "readers/core/read_context.h"

struct Q0Input {
  const char* title;  // progress title
  bool size_options;  // -X/-Y give the size when there is no header file
  const char* short_message;  // for data that end before the last row
};

// The header beside a raw RGB file: the first of NAME.fal and NAME.ipr
// (the input's name with its extension replaced) that is there and opens.
// One that is there but is no regular file stops the search (a FIFO would
// hold its reader for ever; pxc refuses it before the run).
enum class Q0HeaderKind { none, fal, ipr };
struct Q0HeaderSize {
  Q0HeaderKind kind = Q0HeaderKind::none;
  bool sound = false;  // the whole size line was read
  int32_t width = 0;
  int32_t height = 0;
};
Q0HeaderSize read_q0_header(const std::string& input_name);

// Installs the shared operations with reader_open, the calling reader's
// open_input.
void install_q0_reader(ReadContext& ctx, void (*reader_open)(ReadContext&));

// The size from the header files (or the fallback), then the title and bar.
void q0_open_input(ReadContext& ctx, const Q0Input& input);
