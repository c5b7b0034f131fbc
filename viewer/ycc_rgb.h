// YCbCr->RGB conversion of one row into three planes. The fast path's:
// small integer coefficients at a scale of 64 in 16-bit arithmetic,
// clamped to 0..255. As plain scalar code, the reference, and vectorised
// (SSE2, and AVX2 where the processor has it) with identical results.
#pragma once

#include <cstdint>

struct YccRgbVariant {
  const char* name;
  // Converts width pixels of the Y, Cb and Cr rows into the R, G and B rows.
  void (*row)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
              uint8_t* r, uint8_t* g, uint8_t* b, uint32_t width);
};

const YccRgbVariant& ycc_rgb_scalar();
const YccRgbVariant& ycc_rgb_sse2();
const YccRgbVariant* ycc_rgb_avx2();  // null when the processor lacks AVX2
const YccRgbVariant& ycc_rgb_best();

// The library's own conversion (-K): the JFIF coefficients in 16-bit
// fixed point, R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr',
// B = Y + 1.772 Cb' (Cb' = Cb - 128, Cr' = Cr - 128), each product (for G,
// the sum of both) rounded to the nearest and halves upwards, clamped to
// 0..255: for every colour the bytes the library's converter gives. The
// same three forms, with identical results.
const YccRgbVariant& ycc_rgb_accurate_scalar();
const YccRgbVariant& ycc_rgb_accurate_sse2();
const YccRgbVariant* ycc_rgb_accurate_avx2();  // null when the processor lacks AVX2
const YccRgbVariant& ycc_rgb_accurate_best();
