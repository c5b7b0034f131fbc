// The palette a picture file holds, for mapping a set of pictures to one
// palette (pxv -c): a MAG file's from its header, a GIF file's colour map,
// a PNG file's PLTE chunk, each read by the reader of its format.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "readers/core/read_context.h"

// Red, green and blue of each entry, in the file's order.
using FilePalette = std::vector<std::array<uint8_t, 3>>;

struct PaletteOfFile {
  const char* format = nullptr;  // "MAG", "GIF" or "PNG"; null for any other file
  FilePalette colors;            // empty where the file holds none
};

// The palette of the file at ctx.in_file, chosen by its first byte as the
// readers are ('M', 'G', 0x89). Reads only as far as the palette; a
// damaged file ends through ctx.errors with its reader's message.
PaletteOfFile read_file_palette(ReadContext& ctx);
