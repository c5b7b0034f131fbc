#pragma once

#include "viewer/core/decode_context.h"

// -M: a MAG file for the PC-9801, 16 colours on the levels its analog
// palette shows unless -q asks for more (up to 16: a 16-colour file with at
// most that many colours; 17 to 256: a 256-colour file), the palette fitted
// to the picture and the pixels mapped to it with Floyd-Steinberg
// dithering, or without after -D. Anything but grayscale or RGB output is
// refused at selection, before the file gets a byte.
void select_mag_writer(DecodeContext& ctx);
