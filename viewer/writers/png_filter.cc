// The PNG row coder: libpng's default filter choice, written once as plain
// C++ and once with SSE2 (every x86-64 processor has it), which tries all
// five filters on 16 bytes at a time and then writes the one chosen. Both
// give the same bytes; the tests hold them against each other and against
// libpng's own files.
#include "viewer/writers/png_filter.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kFilters = 5;  // None, Sub, Up, Average, Paeth: the type byte's values

// With the estimate p = a + b - c, the distances |p - a|, |p - b| and |p - c| reduce to the three
// below. For a = 10, b = 20, c = 12 they are 8, 2 and 6, and b is returned.
int paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  // On a tie a comes before b and b before c. A PNG reader makes the same choice, so another order
  // would decode to wrong pixels.
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Byte i of the row through filter type; i - bpp may be below 0 (the
// zeros before the rows).
uint8_t filtered_byte(int type, const uint8_t* row, const uint8_t* above, ptrdiff_t i, int bpp) {
  // All four bytes are read whatever the type, so above must be readable even for type 0, and bpp
  // may be at most 16, the zeros before a row. i is signed since i - bpp is negative within the
  // first pixel.
  const int x = row[i], a = row[i - bpp], b = above[i], c = above[i - bpp];
  switch (type) {
    case 0: return static_cast<uint8_t>(x);
    case 1: return static_cast<uint8_t>(x - a);
    case 2: return static_cast<uint8_t>(x - b);
    case 3: return static_cast<uint8_t>(x - ((a + b) >> 1));
    default: return static_cast<uint8_t>(x - paeth_predictor(a, b, c));
  }
}

// The byte read as a signed number, its magnitude: libpng's measure.
uint32_t magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// The first type of the smallest sum among those filters allows.
int best_filter(const uint64_t (&sums)[kFilters], uint8_t filters) {
  // filters must allow at least one type, or -1 comes back. The strict < keeps the lower type on a
  // tie: sums of 40, 30, 30 for types 0 to 2 choose 1, or 2 if only 0 and 2 are allowed.
  int best = -1;
  for (int type = 0; type < kFilters; ++type) {
    if ((filters & (1 << type)) == 0) continue;
    if (best < 0 || sums[type] < sums[best]) best = type;
  }
  return best;
}

void write_filtered_scalar(int type, const uint8_t* row, const uint8_t* above, size_t from,
                           size_t bytes, int bpp, uint8_t* out) {
  for (size_t i = from; i < bytes; ++i)
    out[i] = filtered_byte(type, row, above, static_cast<ptrdiff_t>(i), bpp);
}

void filter_row_scalar(const PngRowForm& form, const uint8_t* row, const uint8_t* above,
                       uint8_t* coded) {
  uint64_t sums[kFilters] = {};
  for (int type = 0; type < kFilters; ++type) {
    if ((form.filters & (1 << type)) == 0) continue;
    for (size_t i = 0; i < form.row_bytes; ++i)
      sums[type] += magnitude(filtered_byte(type, row, above, static_cast<ptrdiff_t>(i),
                                            form.pixel_bytes));
  }
  const int type = best_filter(sums, form.filters);
  coded[0] = static_cast<uint8_t>(type);
  write_filtered_scalar(type, row, above, 0, form.row_bytes, form.pixel_bytes, coded + 1);
}

// Indexes packed to bit_depth, the first pixel in the high bits, behind
// the filter byte of None.
void pack_indexes(const PngRowForm& form, const uint8_t* row, uint8_t* coded) {
  coded[0] = 0;
  uint8_t* out = coded + 1;
  if (form.bit_depth == 8) {
    std::memcpy(out, row, form.row_bytes);
    return;
  }
  const int per_byte = 8 / form.bit_depth;
  const size_t whole = form.row_bytes / per_byte;
  for (size_t i = 0; i < whole; ++i, row += per_byte) {
    unsigned byte = 0;
    // An index is not masked, so one of 1 << bit_depth or more would spill into its neighbour. At
    // depth 2 the indexes 1, 2, 3, 0 give 0x6C.
    for (int k = 0; k < per_byte; ++k) byte = byte << form.bit_depth | row[k];
    out[i] = static_cast<uint8_t>(byte);
  }
  const int left = static_cast<int>(form.row_bytes % per_byte);
  if (left != 0) {
    unsigned byte = 0;
    for (int k = 0; k < left; ++k) byte = byte << form.bit_depth | row[k];
    // The leftover indexes move up to the high bits and the unused low bits are 0: at depth 2 a
    // single 3 left over becomes 0xC0.
    out[whole] = static_cast<uint8_t>(byte << (form.bit_depth * (per_byte - left)));
  }
}

#if defined(__x86_64__)

// Of v and its negation the smaller as unsigned is the magnitude: 254 gives min(254, 2) = 2, and
// 128 stays 128 as in magnitude().
__m128i magnitudes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }

__m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictors of 8 pixels' bytes, widened to 16 bits.
__m128i paeth_half(__m128i a, __m128i b, __m128i c) {
  const __m128i b_c = _mm_sub_epi16(b, c);
  const __m128i a_c = _mm_sub_epi16(a, c);
  const __m128i pa = abs16(b_c);
  const __m128i pb = abs16(a_c);
  // (b - c) + (a - c) is a + b - 2c, within 510 either way, which 16 bits hold.
  const __m128i pc = abs16(_mm_add_epi16(b_c, a_c));
  // The masks are the scalar tests negated, made with greater-than: a tie leaves a mask clear,
  // which keeps the order a, b, c of paeth_predictor().
  const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i not_b = _mm_cmpgt_epi16(pb, pc);
  const __m128i b_or_c = _mm_or_si128(_mm_andnot_si128(not_b, b), _mm_and_si128(not_b, c));
  return _mm_or_si128(_mm_andnot_si128(not_a, a), _mm_and_si128(not_a, b_or_c));
}

__m128i paeth_predictors(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = paeth_half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                 _mm_unpacklo_epi8(c, zero));
  const __m128i high = paeth_half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                  _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(low, high);
}

// floor((a + b) / 2): the rounding-up mean less the bit it rounded.
__m128i floor_mean(__m128i a, __m128i b) {
  // For 5 and 8 the mean rounds up to 7, the low bit of 5 ^ 8 is 1, and 6 is left.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The 16 bytes at i through filter type.
__m128i filtered_16(int type, const uint8_t* row, const uint8_t* above, size_t i, int bpp) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
  // The left neighbours come from the unfiltered row, not from the output, so 16 bytes can be done
  // at once. The caller keeps i + 16 within the row.
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
  switch (type) {
    case 0: return x;
    case 1: return _mm_sub_epi8(x, a);
    case 2: return _mm_sub_epi8(x, b);
    case 3: return _mm_sub_epi8(x, floor_mean(a, b));
    default: {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - bpp));
      return _mm_sub_epi8(x, paeth_predictors(a, b, c));
    }
  }
}

uint64_t lanes_sum(__m128i v) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(v)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

void filter_row_sse2(const PngRowForm& form, const uint8_t* row, const uint8_t* above,
                     uint8_t* coded) {
  const size_t bytes = form.row_bytes;
  const int bpp = form.pixel_bytes;
  // A row of 291 bytes has its first 288 done 16 at a time and the last 3 by the scalar code, so
  // the loads at row + i stay inside the row.
  const size_t vector_end = bytes & ~size_t{15};
  const __m128i zero = _mm_setzero_si128();
  __m128i sums16[kFilters] = {zero, zero, zero, zero, zero};
  for (size_t i = 0; i < vector_end; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - bpp));
    const __m128i candidates[kFilters] = {x, _mm_sub_epi8(x, a), _mm_sub_epi8(x, b),
                                          _mm_sub_epi8(x, floor_mean(a, b)),
                                          _mm_sub_epi8(x, paeth_predictors(a, b, c))};
    for (int type = 0; type < kFilters; ++type)
      sums16[type] = _mm_add_epi64(sums16[type], _mm_sad_epu8(magnitudes(candidates[type]), zero));
  }
  uint64_t sums[kFilters];
  for (int type = 0; type < kFilters; ++type) {
    sums[type] = lanes_sum(sums16[type]);
    for (size_t i = vector_end; i < bytes; ++i)
      sums[type] += magnitude(filtered_byte(type, row, above, static_cast<ptrdiff_t>(i), bpp));
  }
  const int type = best_filter(sums, form.filters);
  coded[0] = static_cast<uint8_t>(type);
  uint8_t* out = coded + 1;
  // The chosen filter is computed a second time here, since the first pass keeps only sums.
  for (size_t i = 0; i < vector_end; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), filtered_16(type, row, above, i, bpp));
  write_filtered_scalar(type, row, above, vector_end, bytes, bpp, out);
}

#endif

// The picture's rows need no filter chosen: one filter, or indexes.
bool unfiltered(const PngRowForm& form) {
  // A sample picture of a single pixel comes here too: png_sample_rows() leaves it None alone, and
  // at depth 8 pack_indexes() copies the row.
  return form.bit_depth < 8 || form.filters == png_filter_none;
}

}  // namespace

PngRowForm png_sample_rows(int32_t width, int32_t height, int16_t pixel_bytes) {
  PngRowForm form;
  form.row_bytes = static_cast<size_t>(width) * static_cast<size_t>(pixel_bytes);
  form.pixel_bytes = pixel_bytes;
  form.bit_depth = 8;
  form.filters = png_filter_none | png_filter_sub | png_filter_up | png_filter_average |
                 png_filter_paeth;
  // In a picture of one row the row above is all zeros, so Up would equal None and Paeth would
  // equal Sub; None and Sub are kept. A picture one pixel wide likewise keeps None and Up.
  if (height == 1) form.filters &= ~(png_filter_up | png_filter_average | png_filter_paeth);
  if (width == 1) form.filters &= ~(png_filter_sub | png_filter_average | png_filter_paeth);
  return form;
}

PngRowForm png_index_rows(int32_t width, int16_t bit_depth) {
  PngRowForm form;
  form.row_bytes = static_cast<size_t>(width);
  form.pixel_bytes = 1;
  form.bit_depth = bit_depth;
  form.filters = png_filter_none;
  return form;
}

size_t png_coded_bytes(const PngRowForm& form) {
  // The + 7 rounds up to whole bytes and the 1 is the filter byte: 5 indexes of 2 bits take 1 + 17
  // / 8 = 3 bytes.
  return 1 + (form.row_bytes * static_cast<size_t>(form.bit_depth) + 7) / 8;
}

// The signature is that of DeflateRows::coder, hence the untyped form. Nothing is kept between
// calls, so several threads may code rows of one form at once, each into its own room.
void png_code_row(const void* form_record, const uint8_t* row, const uint8_t* above,
                  uint8_t* coded) {
  const PngRowForm& form = *static_cast<const PngRowForm*>(form_record);
  if (unfiltered(form)) {
    pack_indexes(form, row, coded);
    return;
  }
#if defined(__x86_64__)
  filter_row_sse2(form, row, above, coded);
#else
  filter_row_scalar(form, row, above, coded);
#endif
}

// Takes the plain path on x86-64 too, so its bytes can be compared there with those of the SSE2
// path.
void png_code_row_scalar(const void* form_record, const uint8_t* row, const uint8_t* above,
                         uint8_t* coded) {
  const PngRowForm& form = *static_cast<const PngRowForm*>(form_record);
  if (unfiltered(form)) {
    pack_indexes(form, row, coded);
    return;
  }
  filter_row_scalar(form, row, above, coded);
}
