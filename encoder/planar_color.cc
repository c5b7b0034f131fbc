/*
 * Converts planar RGB rows in two steps: a vector kernel takes as many whole registers as fit in
 * the row, then the scalar loop finishes from the sample where the kernel stopped. The kernel is
 * reached through vector_row, one pointer shared by the whole process. It starts at convert_first,
 * which replaces it on the first row; use_planar_kernel can replace it at any time, and the choice
 * holds for later rows of every compressor.
 */
#include "encoder/planar_color.h"

#include <emmintrin.h>

#include "common/cpu_features.h"
#include "encoder/planar_color_kernel.h"

namespace planar_color {
namespace {

struct Sse2 {
  using Register = __m128i;
  static constexpr JDIMENSION bytes = 16;
  // Unaligned, because the green and blue planes start width and 2 * width samples into the row,
  // wherever that falls.
  static Register load(const JSAMPLE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(JSAMPLE* p, Register v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Register zero() { return _mm_setzero_si128(); }
  static Register set32(int32_t v) { return _mm_set1_epi32(v); }
  static Register unpacklo8(Register a, Register b) { return _mm_unpacklo_epi8(a, b); }
  static Register unpackhi8(Register a, Register b) { return _mm_unpackhi_epi8(a, b); }
  static Register unpacklo16(Register a, Register b) { return _mm_unpacklo_epi16(a, b); }
  static Register unpackhi16(Register a, Register b) { return _mm_unpackhi_epi16(a, b); }
  static Register madd(Register a, Register b) { return _mm_madd_epi16(a, b); }
  static Register add32(Register a, Register b) { return _mm_add_epi32(a, b); }
  static Register sub32(Register a, Register b) { return _mm_sub_epi32(a, b); }
  // A logical shift is enough, as no sum is negative: the smallest chroma sum, -32768 * 255 +
  // chroma_offset, is 65535 and gives 0.
  static Register shift32(Register a) { return _mm_srli_epi32(a, scale_bits); }
  static Register packs32(Register a, Register b) { return _mm_packs_epi32(a, b); }
  static Register packus16(Register a, Register b) { return _mm_packus_epi16(a, b); }
};

// The tail of a row, and the reference the vector forms are held to.
void convert_scalar(const JSAMPLE* red, const JSAMPLE* green, const JSAMPLE* blue, JSAMPLE* y,
                    JSAMPLE* cb, JSAMPLE* cr, JDIMENSION begin, JDIMENSION end) {
  for (JDIMENSION x = begin; x < end; ++x) {
    const int32_t R = red[x], G = green[x], B = blue[x];
    // The three weights, 19595, 38470 and 7471, add up to 65536, so a grey of 200 gives exactly
    // 200 and white stays at 255.
    y[x] = static_cast<JSAMPLE>(
        (fix(0.29900) * R + fix(0.58700) * G + fix(0.11400) * B + one_half) >> scale_bits);
    cb[x] = static_cast<JSAMPLE>(
        (-fix(0.16874) * R - fix(0.33126) * G + fix(0.5) * B + chroma_offset) >> scale_bits);
    // Pure red sums to 32768 * 255 + chroma_offset = 16777215, which shifts to 255; one more would
    // give 256 and wrap to 0.
    cr[x] = static_cast<JSAMPLE>(
        (fix(0.5) * R - fix(0.41869) * G - fix(0.08131) * B + chroma_offset) >> scale_bits);
  }
}

using RowConverter = JDIMENSION (*)(const JSAMPLE*, const JSAMPLE*, const JSAMPLE*, JSAMPLE*,
                                    JSAMPLE*, JSAMPLE*, JDIMENSION);

// Reporting no pixels done leaves the whole row to convert_scalar.
JDIMENSION convert_none(const JSAMPLE*, const JSAMPLE*, const JSAMPLE*, JSAMPLE*, JSAMPLE*,
                        JSAMPLE*, JDIMENSION) {
  return 0;
}

RowConverter converter_for(PlanarKernel kernel) {
  switch (kernel) {
    case PlanarKernel::Scalar: return convert_none;
    case PlanarKernel::Sse2: return Kernel<Sse2>::row;
    case PlanarKernel::Avx2: return convert_avx2;
  }
  return convert_none;
}

// The first row chooses the kernel: a choice made while the program
// starts would question the processor in runs that never convert.
JDIMENSION convert_first(const JSAMPLE* red, const JSAMPLE* green, const JSAMPLE* blue,
                         JSAMPLE* y, JSAMPLE* cb, JSAMPLE* cr, JDIMENSION width);

RowConverter vector_row = convert_first;

JDIMENSION convert_first(const JSAMPLE* red, const JSAMPLE* green, const JSAMPLE* blue,
                         JSAMPLE* y, JSAMPLE* cb, JSAMPLE* cr, JDIMENSION width) {
  // Later rows call the kernel directly; if use_planar_kernel ran earlier, this function is not
  // reached.
  vector_row = converter_for(best_planar_kernel());
  return vector_row(red, green, blue, y, cb, cr, width);
}

}  // namespace
}  // namespace planar_color

PlanarKernel best_planar_kernel() {
  return cpu_has_avx2() ? PlanarKernel::Avx2 : PlanarKernel::Sse2;
}

void use_planar_kernel(PlanarKernel kernel) {
  planar_color::vector_row = planar_color::converter_for(kernel);
}

void planar_rgb_ycc(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
                    JDIMENSION output_row, int num_rows) {
  const JDIMENSION width = cinfo->image_width;
  for (int r = 0; r < num_rows; ++r) {
    const JSAMPLE* red = input_buf[r];
    const JSAMPLE* green = red + width;
    const JSAMPLE* blue = green + width;
    JSAMPLE* y = output_buf[0][output_row + r];
    JSAMPLE* cb = output_buf[1][output_row + r];
    JSAMPLE* cr = output_buf[2][output_row + r];
    // With SSE2 and a width of 47, done is 32 and the scalar loop converts samples 32 to 46.
    const JDIMENSION done = planar_color::vector_row(red, green, blue, y, cb, cr, width);
    planar_color::convert_scalar(red, green, blue, y, cb, cr, done, width);
  }
}
