/*
 * Reads one row of interleaved samples and spreads them over planar rows, padding whatever the
 * file lacks.
 */
#include "encoder/readers/raw_rows.h"

#include <cstring>

void read_raw_row(std::FILE* in, std::vector<uint8_t>& scratch, RowBuffers rows,
                  int components, int32_t width) {
  const size_t size = static_cast<size_t>(width) * components;
  // A gray row needs no splitting: it is read where it belongs.
  uint8_t* raw = rows[0];
  if (components > 1) {
    // Grows but never shrinks, so bytes of an earlier, wider row can remain past size.
    if (scratch.size() < size) scratch.resize(size);
    raw = scratch.data();
  }
  const size_t got = std::fread(raw, 1, size, in);
  // With 3 components, width 2 and got 4, the second pixel keeps its first sample and gets 0xFF
  // twice.
  if (got < size) std::memset(raw + got, 0xFF, size - got);
  if (components == 1) return;
  for (int c = 0; c < components; ++c) {
    uint8_t* out = rows[c];
    const uint8_t* src = raw + c;
    for (int32_t x = 0; x < width; ++x) out[x] = src[static_cast<size_t>(x) * components];
  }
}
