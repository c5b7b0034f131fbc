// Raw RGB (Q0) input: height rows of width pixels R, G, B, top row first,
// with the size in a header file beside the data. The FAL and IPR readers
// both look for a ".fal" header first, then an ".ipr" one; they differ only
// in their title and in whether -X and -Y apply when neither exists.
#pragma once

#include "encoder/core/encode_context.h"

struct Q0Input {
  const char* title;  // progress title
  bool size_options;  // -X/-Y give the size when there is no header file
  const char* short_message;  // for data that end before the last row
};

// Installs the shared operations with reader_open, the calling reader's
// open_input.
void install_q0_reader(EncodeContext& ctx, void (*reader_open)(EncodeContext&));

// The size from the header files (or the fallback), then the title and bar.
void q0_open_input(EncodeContext& ctx, const Q0Input& input);
