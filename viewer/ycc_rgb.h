// The fast path's YCbCr->RGB conversion of one row: small integer
// coefficients at a scale of 64 in 16-bit arithmetic, clamped to 0..255.
// As plain scalar code, the reference, and vectorised (SSE2, and AVX2 where
// the processor has it) with identical results.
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
