// The SSSE3 row copies, 16 pixels a step: byte shuffles place each
// component's bytes at their positions in the 48 interleaved bytes (index
// -1 gives a zero byte), and ORs merge them. Compiled with -mssse3 and
// chosen at run time; only intrinsics and this file's own functions are
// used, so nothing compiled here is shared with the rest of the program.
#include <tmmintrin.h>

#include "viewer/core/interleave.h"

namespace {

// For output block k (bytes 16k..16k+15) and component c, the index of the
// source byte in that component's 16, or -1.
struct Shuffles {
  alignas(16) signed char to[3][3][16];    // interleave: to[k][c]
  alignas(16) signed char from[3][3][16];  // deinterleave: from[c][k]
};

constexpr Shuffles make_shuffles() {
  Shuffles s{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        const int byte = 16 * k + i;  // position in the 48 interleaved bytes
        s.to[k][c][i] = static_cast<signed char>(byte % 3 == c ? byte / 3 : -1);
        // Pixel i of component c sits at byte 3i + c, in block (3i + c) / 16.
        const int source = 3 * i + c;
        s.from[c][k][i] = static_cast<signed char>(source / 16 == k ? source % 16 : -1);
      }
  return s;
}

constexpr Shuffles shuffles = make_shuffles();

__m128i shuffle(const signed char (&bytes)[16]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

void interleave(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* out,
                uint32_t width) {
  __m128i to[3][3];
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) to[k][c] = shuffle(shuffles.to[k][c]);
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16, out += 48) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(third + x));
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(c0, to[k][0]), _mm_shuffle_epi8(c1, to[k][1])),
          _mm_shuffle_epi8(c2, to[k][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v);
    }
  }
  for (; x < width; ++x, out += 3) {
    out[0] = first[x];
    out[1] = second[x];
    out[2] = third[x];
  }
}

void deinterleave(const uint8_t* in, uint8_t* first, uint8_t* second, uint8_t* third,
                  uint32_t width) {
  __m128i from[3][3];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) from[c][k] = shuffle(shuffles.from[c][k]);
  uint8_t* const outs[3] = {first, second, third};
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16, in += 48) {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    for (int c = 0; c < 3; ++c) {
      const __m128i v = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(b0, from[c][0]), _mm_shuffle_epi8(b1, from[c][1])),
          _mm_shuffle_epi8(b2, from[c][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[c] + x), v);
    }
  }
  for (; x < width; ++x, in += 3) {
    first[x] = in[0];
    second[x] = in[1];
    third[x] = in[2];
  }
}

}  // namespace

extern const InterleaveVariant interleave_ssse3_kernels;
const InterleaveVariant interleave_ssse3_kernels = {"ssse3", interleave, deinterleave};
