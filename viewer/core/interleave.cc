/*
 * Picks between the scalar row copies and the SSSE3 ones through a table of function pointers.
 * Both copies walk the pixels once, and a width of 0 touches nothing.
 */
#include "viewer/core/interleave.h"

#include "common/cpu_features.h"

#if defined(__x86_64__)
// Defined in the file compiled with -mssse3. Taking its address here runs none of that code, so
// the processor test can come first.
extern const InterleaveVariant interleave_ssse3_kernels;
#endif

namespace {

void interleave(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* out,
                uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, out += 3) {
    out[0] = first[x];
    out[1] = second[x];
    out[2] = third[x];
  }
}

void deinterleave(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third,
                  uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, in += 3) {
    first[x] = in[0];
    second[x] = in[1];
    third[x] = in[2];
  }
}

const InterleaveVariant scalar_kernels = {"scalar", interleave, deinterleave};

}  // namespace

const InterleaveVariant& interleave_scalar() { return scalar_kernels; }

#if defined(__x86_64__)
const InterleaveVariant* interleave_ssse3() {
  return cpu_has_ssse3() ? &interleave_ssse3_kernels : nullptr;
}
#else
const InterleaveVariant* interleave_ssse3() { return nullptr; }
#endif

// Asked on every call: the processor's answer is a load and a test.
const InterleaveVariant& interleave_best() {
  // Null both on processors without SSSE3 and on builds for other machines, so the scalar copies
  // serve either case.
  const InterleaveVariant* ssse3 = interleave_ssse3();
  return ssse3 != nullptr ? *ssse3 : scalar_kernels;
}
