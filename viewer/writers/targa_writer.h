#pragma once

#include "viewer/core/decode_context.h"

// -T: uncompressed Targa, top row first: 8-bit gray (type 3), 24-bit true
// colour (type 2), or after -q on RGB output 8-bit indexes with a 24-bit
// colour map (type 1).
void select_targa_writer(DecodeContext& ctx);
