// The choice of output module once the JPEG header is known.
#pragma once

#include "viewer/core/decode_context.h"

// Fixes output_space from the JPEG's colour space, then runs the selection
// step of the module that ctx.settings.output_kind names.
void select_output_module(DecodeContext& ctx);
