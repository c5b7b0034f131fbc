// The choice of output module once the JPEG header is known.
#pragma once

#include "viewer/decode_context.h"

// Fixes output_space from the JPEG's colour space, then runs the selection
// step of the module that output_kind names.
void select_output_module(DecodeContext& ctx);

// For the selection steps of modules that take colour indexes only (GIF,
// 386M): refuses anything but grayscale or RGB output with refusal, and maps
// RGB output to at most 256 colours.
void require_indexed_output(DecodeContext& ctx, const char* refusal);
