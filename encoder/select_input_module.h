// The choice of input module: by option, else by the first byte of the
// input file.
#pragma once

#include "encoder/core/encode_context.h"

// Runs the installer of the chosen module. Detection reads one byte and
// pushes it back, so the module reads the file from its start.
void select_input_module(EncodeContext& ctx);
