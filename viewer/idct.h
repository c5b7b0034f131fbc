// The viewer's 8x8 inverse DCT, the only one it has. A row pass, then a
// column pass, of one 1-D transform in integer arithmetic with the
// constants 23, 12 and 30 (cosines at a scale of 32). The fast variant
// computes in 16 bits, as the DOS program's ints do; the long variant
// (high-quality mode, -K) carries 32-bit intermediates and keeps the low 16
// bits of each result.
//
// A value that leaves the 16-bit range would wrap and streak the picture
// with black and white pixels, so the fast path takes the 32-bit passes for
// any block on which one of its 16-bit steps would wrap. Where nothing
// wraps the two variants give the same values, so the fast path's samples
// are those of the 32-bit transform for every block; the 16-bit passes are
// only the quick way to them, and the vectorised variants take that way
// under -K too (long_samples), which gives the same bytes.
//
// Each operation exists as plain scalar code, the reference, and
// vectorised (SSE2, and AVX2 where the processor has it) with results
// identical to the last bit.
#pragma once

#include <cstdint>

// The 1-D passes of the reference, on eight elements starting at p. The
// fast ones wrap, as 16-bit ints do.
void idct_row_fast(int16_t* p);               // elements consecutive
void idct_column_fast(int16_t* p);            // elements 8 apart
void idct_pass_long(int16_t* p, int stride);  // stride 1 or 8

// Whether any step of the 16-bit passes of block (a sum, difference or
// product) would leave -32768..32767.
bool fast_passes_wrap(const int16_t* block);

// Rows 0..7, then columns 0..7, of a block in natural order, in place;
// afterwards each element is a sample value minus 128. fast_path as the
// setting: 1 the fast passes, 0 the 32-bit ones (-K); the best variant this
// processor has runs them.
void inverse_dct_block(int16_t* block, int16_t fast_path);

// One implementation of the block transform and of the whole per-block step
// that the library calls: dequantize, transform, add 128, clamp, store.
// fast_block and fast_samples are the fast path: the 16-bit passes, or the
// 32-bit ones for a block on which they would wrap (the dequantization's
// 16-bit products included).
struct IdctVariant {
  const char* name;
  void (*fast_block)(int16_t* block);
  void (*long_block)(int16_t* block);
  // coef and quant hold 64 values in natural order; the 8x8 samples go to
  // rows[0..7] + column. The coefficient block is 16 bits wide in both
  // modes: a product that does not fit wraps (no encoder writes one).
  void (*fast_samples)(const int16_t* coef, const uint16_t* quant,
                       uint8_t* const* rows, uint32_t column);
  void (*long_samples)(const int16_t* coef, const uint16_t* quant,
                       uint8_t* const* rows, uint32_t column);
};

const IdctVariant& idct_scalar();
const IdctVariant& idct_sse2();
const IdctVariant* idct_avx2();  // null when the processor lacks AVX2
const IdctVariant& idct_best();
