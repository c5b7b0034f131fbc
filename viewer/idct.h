// The viewer's 8x8 inverse DCT, the only one it has. A row pass, then a
// column pass, of one 1-D transform in integer arithmetic with the
// constants 23, 12 and 30 (cosines at a scale of 32). The fast variant
// computes in 16 bits and wraps as 16-bit ints do on DOS; the long
// variant (high-quality mode, -K) carries 32-bit intermediates and keeps
// the low 16 bits of each result.
//
// Each operation exists as plain scalar code, the reference, and
// vectorised (SSE2, and AVX2 where the processor has it) with results
// identical to the last bit, wrap included.
#pragma once

#include <cstdint>

// The 1-D passes of the reference, on eight elements starting at p.
void idct_row_fast(int16_t* p);               // elements consecutive
void idct_column_fast(int16_t* p);            // elements 8 apart
void idct_pass_long(int16_t* p, int stride);  // stride 1 or 8

// Rows 0..7, then columns 0..7, of a block in natural order, in place;
// afterwards each element is a sample value minus 128. Reads fast_path on
// every call and runs the best variant this processor has.
void inverse_dct_block(int16_t* block);

// One implementation of the block transform and of the whole per-block step
// that the library calls: dequantize, transform, add 128, clamp, store.
struct IdctVariant {
  const char* name;
  void (*fast_block)(int16_t* block);
  void (*long_block)(int16_t* block);
  // coef and quant hold 64 values in natural order; the 8x8 samples go to
  // rows[0..7] + column.
  void (*fast_samples)(const int16_t* coef, const uint16_t* quant,
                       uint8_t* const* rows, uint32_t column);
  void (*long_samples)(const int16_t* coef, const uint16_t* quant,
                       uint8_t* const* rows, uint32_t column);
};

const IdctVariant& idct_scalar();
const IdctVariant& idct_sse2();
const IdctVariant* idct_avx2();  // null when the processor lacks AVX2
const IdctVariant& idct_best();
