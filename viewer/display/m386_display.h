#pragma once

#include "viewer/core/decode_context.h"

// -m, the 386M display: one 8-bit colour index a pixel over the eight
// planes of both graphics pages, with a 256-entry palette. RGB output is
// colour-mapped for it; a CMYK image is refused.
void select_m386_display(DecodeContext& ctx);
