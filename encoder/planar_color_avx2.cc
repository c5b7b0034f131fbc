// planar_color's kernel with 256-bit registers; this file alone is built
// for AVX2, and it runs only where the processor has it.
#include <immintrin.h>

#include "encoder/planar_color_kernel.h"

namespace planar_color {
namespace {

// The 256-bit unpacks and packs work within each 128-bit half, so the order in between is not the
// row's: unpacklo8 takes samples 0-7 and 16-23, unpackhi8 takes 8-15 and 24-31. The final packus16
// joins them half by half into 0-15 and 16-31, so no permute across the halves is needed.
struct Avx2 {
  using Register = __m256i;
  static constexpr JDIMENSION bytes = 32;
  static Register load(const JSAMPLE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(JSAMPLE* p, Register v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static Register zero() { return _mm256_setzero_si256(); }
  static Register set32(int32_t v) { return _mm256_set1_epi32(v); }
  static Register unpacklo8(Register a, Register b) { return _mm256_unpacklo_epi8(a, b); }
  static Register unpackhi8(Register a, Register b) { return _mm256_unpackhi_epi8(a, b); }
  static Register unpacklo16(Register a, Register b) { return _mm256_unpacklo_epi16(a, b); }
  static Register unpackhi16(Register a, Register b) { return _mm256_unpackhi_epi16(a, b); }
  static Register madd(Register a, Register b) { return _mm256_madd_epi16(a, b); }
  static Register add32(Register a, Register b) { return _mm256_add_epi32(a, b); }
  static Register sub32(Register a, Register b) { return _mm256_sub_epi32(a, b); }
  static Register shift32(Register a) { return _mm256_srli_epi32(a, scale_bits); }
  static Register packs32(Register a, Register b) { return _mm256_packs_epi32(a, b); }
  static Register packus16(Register a, Register b) { return _mm256_packus_epi16(a, b); }
};

}  // namespace

// Has external linkage so that planar_color.cc can call it, while the Kernel it instantiates stays
// private to this file. Rows narrower than 32 samples return 0.
JDIMENSION convert_avx2(const JSAMPLE* red, const JSAMPLE* green, const JSAMPLE* blue,
                        JSAMPLE* y, JSAMPLE* cb, JSAMPLE* cr, JDIMENSION width) {
  return Kernel<Avx2>::row(red, green, blue, y, cb, cr, width);
}

}  // namespace planar_color
