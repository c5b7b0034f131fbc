// The reference colour conversion and the choice of the variant in use.
#include "viewer/ycc_rgb.h"

#include "common/cpu_features.h"

#if defined(__x86_64__)
// A const object at namespace scope is private to its file unless declared extern. These names
// match the export macros set in the SSE2 and AVX2 files.
extern const YccRgbVariant ycc_rgb_sse2_kernel;
extern const YccRgbVariant ycc_rgb_avx2_kernel;
extern const YccRgbVariant ycc_rgb_accurate_sse2_kernel;
extern const YccRgbVariant ycc_rgb_accurate_avx2_kernel;
#endif

namespace {

// Takes the full int, since narrowing first would wrap: 307 would become 51 and not 255.
uint8_t clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The coefficients are the JFIF ones times 64, so 1.402 becomes 90. With Y 128 and Cr 255, v is
// 127 and the red sum 8192 + 11430 + 32 = 19654 shifts down to 307. The 32 is half of 64 and makes
// the shift round to nearest.
void scalar_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* r,
                uint8_t* g, uint8_t* b, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    // Every sum lies within -14432..30703, so the DOS program's 16-bit
    // ints hold them; >> rounds towards minus infinity after the bias.
    const int16_t y64 = static_cast<int16_t>(64 * y[x]);
    const int16_t u = static_cast<int16_t>(cb[x] - 128);
    const int16_t v = static_cast<int16_t>(cr[x] - 128);
    r[x] = clamp(static_cast<int16_t>(y64 + 90 * v + 32) >> 6);
    g[x] = clamp(static_cast<int16_t>(y64 - 22 * u - 46 * v + 32) >> 6);
    b[x] = clamp(static_cast<int16_t>(y64 + 113 * u + 32) >> 6);
  }
}

const YccRgbVariant scalar_kernel = {"scalar", scalar_row};

constexpr int scale_bits = 16;
// The cast truncates, so adding 0.5 rounds to nearest only for x of zero or more; negative
// coefficients are therefore written as -fix(x).
constexpr int32_t fix(double x) { return static_cast<int32_t>(x * (1 << scale_bits) + 0.5); }
constexpr int32_t one_half = 1 << (scale_bits - 1);

void accurate_scalar_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* r,
                         uint8_t* g, uint8_t* b, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    // >> of a negative sum rounds towards minus infinity, as it must.
    const int32_t u = cb[x] - 128, v = cr[x] - 128;
    // For v = 127 the offset is 178, where the fast path adds 179, so the two families are not
    // interchangeable.
    r[x] = clamp(y[x] + ((fix(1.40200) * v + one_half) >> scale_bits));
    g[x] = clamp(y[x] + ((-fix(0.34414) * u - fix(0.71414) * v + one_half) >> scale_bits));
    b[x] = clamp(y[x] + ((fix(1.77200) * u + one_half) >> scale_bits));
  }
}

const YccRgbVariant accurate_scalar_kernel = {"accurate scalar", accurate_scalar_row};

}  // namespace

const YccRgbVariant& ycc_rgb_scalar() { return scalar_kernel; }
const YccRgbVariant& ycc_rgb_accurate_scalar() { return accurate_scalar_kernel; }

#if defined(__x86_64__)
const YccRgbVariant& ycc_rgb_sse2() { return ycc_rgb_sse2_kernel; }
// The check must come before any use of the kernel: AVX2 instructions fault on a processor without
// them.
const YccRgbVariant* ycc_rgb_avx2() {
  return cpu_has_avx2() ? &ycc_rgb_avx2_kernel : nullptr;
}
const YccRgbVariant& ycc_rgb_accurate_sse2() { return ycc_rgb_accurate_sse2_kernel; }
const YccRgbVariant* ycc_rgb_accurate_avx2() {
  return cpu_has_avx2() ? &ycc_rgb_accurate_avx2_kernel : nullptr;
}
#else
// Here the SSE2 getters hand out the scalar tables, so the best-variant functions below still have
// something to return.
const YccRgbVariant& ycc_rgb_sse2() { return scalar_kernel; }
const YccRgbVariant* ycc_rgb_avx2() { return nullptr; }
const YccRgbVariant& ycc_rgb_accurate_sse2() { return accurate_scalar_kernel; }
const YccRgbVariant* ycc_rgb_accurate_avx2() { return nullptr; }
#endif

const YccRgbVariant& ycc_rgb_best() {
  const YccRgbVariant* avx2 = ycc_rgb_avx2();
  return avx2 != nullptr ? *avx2 : ycc_rgb_sse2();
}

const YccRgbVariant& ycc_rgb_accurate_best() {
  const YccRgbVariant* avx2 = ycc_rgb_accurate_avx2();
  return avx2 != nullptr ? *avx2 : ycc_rgb_accurate_sse2();
}
