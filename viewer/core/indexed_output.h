// The rule of the output modules that take colour indexes only (the GIF
// writer and the 386M display), applied by their selection steps.
#pragma once

#include "viewer/core/decode_context.h"

// Refuses anything but grayscale or RGB output with refusal, and maps RGB
// output to at most 256 colours.
void require_indexed_output(DecodeContext& ctx, const char* refusal);
