#pragma once

#include "viewer/core/decode_context.h"

// -F, the default: Q0 data plus a three-line ".fal" header file.
void select_fal_writer(DecodeContext& ctx);
