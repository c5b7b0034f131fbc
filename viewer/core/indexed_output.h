// The rules of the output modules that take only grayscale or RGB rows
// (the GIF, PNG and MAG writers, the 386M and 16-colour displays), applied
// by their selection steps.
#pragma once

#include "viewer/core/decode_context.h"

// Refuses anything but grayscale or RGB output with refusal.
void require_gray_or_rgb(DecodeContext& ctx, const char* refusal);

// As require_gray_or_rgb, and maps RGB output to at most 256 colours, for
// the modules that take colour indexes only.
void require_indexed_output(DecodeContext& ctx, const char* refusal);

// For the modules that fit a palette of their own to the whole picture (MAG
// output, the 16-colour screen): the palette's entries -q asks for, 16
// without it. Fewer than 2 is refused as the library refuses it; more than
// most is lowered to most, and the line lowered says so. The library maps
// no colours for these modules: their rows come as RGB or gray.
int16_t own_palette_colors(DecodeContext& ctx, int16_t most, const char* lowered);
