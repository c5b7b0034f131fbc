// Rows of byte colour indexes into the compressor's planes through a
// palette whose entries hold red, green and blue in their low three bytes
// (one load a pixel): what the readers of indexed pictures (GIF, MAG)
// share. Chosen once, for what the processor runs best.
#pragma once

#include <cstdint>

#include "readers/core/read_context.h"

using PaletteRows = void (*)(const uint32_t* palette, const uint8_t* indexes, RowBuffers rows,
                             int32_t width);

PaletteRows choose_palette_rows();

// The plain form, for the tests that hold the chosen one against it.
void palette_rows_scalar(const uint32_t* palette, const uint8_t* indexes, RowBuffers rows,
                         int32_t width);
