// Copies between planar and interleaved rows of three components: the
// modules take planar batches, while the library's scanlines and the
// files hold pixels. Scalar code, and SSSE3 where the processor has it
// (every AVX2 processor does), chosen at run time, with the same bytes.
#pragma once

#include <cstdint>

struct InterleaveVariant {
  const char* name;
  // out[3x + 0, 1, 2] = first[x], second[x], third[x].
  void (*interleave)(const uint8_t* first, const uint8_t* second, const uint8_t* third,
                     uint8_t* out, uint32_t width);
  // The reverse.
  void (*deinterleave)(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third,
                       uint32_t width);
};

const InterleaveVariant& interleave_scalar();
const InterleaveVariant* interleave_ssse3();  // null without SSSE3
const InterleaveVariant& interleave_best();

inline void interleave3(const uint8_t* first, const uint8_t* second, const uint8_t* third,
                        uint8_t* out, uint32_t width) {
  interleave_best().interleave(first, second, third, out, width);
}
inline void deinterleave3(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third,
                          uint32_t width) {
  interleave_best().deinterleave(in, first, second, third, width);
}
