#include "readers/palette_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"

namespace {

void map_from(const uint32_t* palette, const uint8_t* indexes, RowBuffers rows, int32_t from,
              int32_t width) {
  uint8_t* const red = rows[0];
  uint8_t* const green = rows[1];
  uint8_t* const blue = rows[2];
  for (int32_t x = from; x < width; ++x) {
    const uint32_t rgb = palette[indexes[x]];
    red[x] = static_cast<uint8_t>(rgb);
    green[x] = static_cast<uint8_t>(rgb >> 8);
    blue[x] = static_cast<uint8_t>(rgb >> 16);
  }
}

#if defined(__x86_64__)

// 8 pixels at a time: their palette entries gathered, the bytes of each
// colour brought together with one shuffle and one permutation.
__attribute__((target("avx2"))) void palette_rows_avx2(const uint32_t* palette,
                                                        const uint8_t* indexes, RowBuffers rows,
                                                        int32_t width) {
  const int* const map = reinterpret_cast<const int*>(palette);
  // Per 128-bit lane of 4 pixels: their red bytes, green, blue, the rest.
  const __m256i by_colour = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i lanes_joined = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i index = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indexes + x)));
    const __m256i rgb = _mm256_i32gather_epi32(map, index, 4);
    const __m256i planes =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(rgb, by_colour), lanes_joined);
    const __m128i red_green = _mm256_castsi256_si128(planes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[0] + x), red_green);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[1] + x), _mm_unpackhi_epi64(red_green, red_green));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2] + x), _mm256_extracti128_si256(planes, 1));
  }
  map_from(palette, indexes, rows, x, width);
}

// 64 pixels at a time, with no gather: each colour's 256 bytes held in
// four registers, a pixel's byte picked from the lower or the upper half
// of them by one permute each (which take the index's low seven bits) and
// the two joined by the index's top bit. The last pixels go through masks.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void palette_rows_avx512_vbmi(
    const uint32_t* palette, const uint8_t* indexes, RowBuffers rows, int32_t width) {
  __m512i table[3][4];
  for (int c = 0; c < 3; ++c) {
    for (int q = 0; q < 4; ++q) {
      __m128i bytes[4];
      for (int k = 0; k < 4; ++k) {
        const __m512i entries = _mm512_loadu_si512(palette + 64 * q + 16 * k);
        bytes[k] = _mm512_cvtepi32_epi8(_mm512_srli_epi32(entries, 8 * c));
      }
      __m512i t = _mm512_castsi128_si512(bytes[0]);
      t = _mm512_inserti32x4(t, bytes[1], 1);
      t = _mm512_inserti32x4(t, bytes[2], 2);
      table[c][q] = _mm512_inserti32x4(t, bytes[3], 3);
    }
  }
  for (int32_t x = 0; x < width; x += 64) {
    const __mmask64 in = width - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (width - x)) - 1;
    const __m512i index = _mm512_maskz_loadu_epi8(in, indexes + x);
    const __mmask64 upper = _mm512_movepi8_mask(index);
    for (int c = 0; c < 3; ++c) {
      const __m512i lower_half = _mm512_permutex2var_epi8(table[c][0], index, table[c][1]);
      const __m512i upper_half = _mm512_permutex2var_epi8(table[c][2], index, table[c][3]);
      _mm512_mask_storeu_epi8(rows[c] + x, in, _mm512_mask_blend_epi8(upper, lower_half, upper_half));
    }
  }
}

#endif

}  // namespace

void palette_rows_scalar(const uint32_t* palette, const uint8_t* indexes, RowBuffers rows,
                         int32_t width) {
  map_from(palette, indexes, rows, 0, width);
}

std::vector<PaletteRows> palette_rows_forms() {
  std::vector<PaletteRows> forms;
#if defined(__x86_64__)
  if (cpu_has_avx512_vbmi()) forms.push_back(palette_rows_avx512_vbmi);
  if (cpu_has_avx2()) forms.push_back(palette_rows_avx2);
#endif
  forms.push_back(palette_rows_scalar);
  return forms;
}

PaletteRows choose_palette_rows() {
#if defined(__x86_64__)
  // Byte permutes before gathers, which some processors run slowly (a
  // gather of 8 takes longer there than 8 loads).
  if (cpu_has_avx512_vbmi()) return palette_rows_avx512_vbmi;
  if (cpu_has_avx2()) return palette_rows_avx2;
#endif
  return palette_rows_scalar;
}
