// The reference colour conversion and the choice of the variant in use.
#include "viewer/ycc_rgb.h"

#include "common/cpu_features.h"

#if defined(__x86_64__)
extern const YccRgbVariant ycc_rgb_sse2_kernel;
extern const YccRgbVariant ycc_rgb_avx2_kernel;
#endif

namespace {

uint8_t clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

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

}  // namespace

const YccRgbVariant& ycc_rgb_scalar() { return scalar_kernel; }

#if defined(__x86_64__)
const YccRgbVariant& ycc_rgb_sse2() { return ycc_rgb_sse2_kernel; }
const YccRgbVariant* ycc_rgb_avx2() {
  return cpu_has_avx2() ? &ycc_rgb_avx2_kernel : nullptr;
}
#else
const YccRgbVariant& ycc_rgb_sse2() { return scalar_kernel; }
const YccRgbVariant* ycc_rgb_avx2() { return nullptr; }
#endif

const YccRgbVariant& ycc_rgb_best() {
  const YccRgbVariant* avx2 = ycc_rgb_avx2();
  return avx2 != nullptr ? *avx2 : ycc_rgb_sse2();
}
