// The rules of the output modules that take only grayscale or RGB rows
// (the GIF and PNG writers, the 386M display), applied by their selection
// steps.
#pragma once

#include "viewer/core/decode_context.h"

// Refuses anything but grayscale or RGB output with refusal.
void require_gray_or_rgb(DecodeContext& ctx, const char* refusal);

// As require_gray_or_rgb, and maps RGB output to at most 256 colours, for
// the modules that take colour indexes only.
void require_indexed_output(DecodeContext& ctx, const char* refusal);
