#pragma once

#include "viewer/core/decode_context.h"

// -i: Q0 data plus a one-line ".ipr" header file.
void select_ipr_writer(DecodeContext& ctx);
