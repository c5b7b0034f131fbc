#pragma once

#include "viewer/core/decode_context.h"

// -A, the 16-colour screen: the PC-9801's standard graphics, 640x400 in 16
// of the 4096 colours of its analog palette, with the colours and indexes
// MAG output (-M) writes for the picture. Anything but grayscale or RGB
// output is refused.
void select_sixteen_colour_display(DecodeContext& ctx);
