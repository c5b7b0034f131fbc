#pragma once

#include "viewer/core/decode_context.h"

// -N: PNG output through libpng. Gray rows give an 8-bit gray PNG, RGB
// rows an 8-bit RGB one; colour-mapped rows (-q) a palette PNG whose
// palette is the library's colour map, entry for entry, and whose pixels
// are the indexes a GIF gets. Anything but grayscale or RGB output is
// refused at selection, before the file gets a byte.
void select_png_writer(DecodeContext& ctx);
