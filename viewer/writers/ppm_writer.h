#pragma once

#include "viewer/core/decode_context.h"

// -P: binary PGM (P5) for grayscale output, PPM (P6) for RGB output,
// maximum sample value 255; colour-mapped rows are written as the map's
// sample values.
void select_ppm_writer(DecodeContext& ctx);
