// Rows of byte colour indexes into the caller's planes through a
// palette of 256 entries which hold red, green and blue in their low three
// bytes: what the readers of indexed pictures (GIF, MAG) share. Chosen
// once, for what the processor runs best.
#pragma once

#include <cstdint>
#include <vector>

#include "readers/core/read_context.h"

using PaletteRows = void (*)(const uint32_t* palette, const uint8_t* indexes, RowBuffers rows,
                             int32_t width);

PaletteRows choose_palette_rows();

// The plain form, and every form this processor runs (best first, the
// plain one last), for the tests that hold them against it.
void palette_rows_scalar(const uint32_t* palette, const uint8_t* indexes, RowBuffers rows,
                         int32_t width);
std::vector<PaletteRows> palette_rows_forms();
