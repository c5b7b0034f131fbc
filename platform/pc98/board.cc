/*
 * Copies the shown lines of a board's frame memory out for the monitor, and writes runs of pixels
 * into it from separate colour rows. With SSE2 a run goes sixteen pixels at a time and its
 * remainder singly; without it the single-pixel loop does everything, with the same bytes as
 * result. A separate check tells which colour each stream of a write loop carries.
 */
#include "platform/pc98/board.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc98 {

// rgb must have room for 400 * 640 * 3 = 768000 bytes, and the memory must have at least 400
// lines, as at() checks nothing.
void FrameMemory::compose(uint8_t* rgb, uint16_t start) const {
  for (int y = 0; y < shown_lines; ++y) {
    const int line = (start % shown_lines + y) % shown_lines;
    std::memcpy(rgb + y * width * 3, at(0, line), width * 3);
  }
}

#if defined(__SSE2__)
namespace {

// Four pixels, each red, green, blue and a zero byte in a 32-bit lane, as
// their twelve bytes at the bottom of the register.
__m128i packed_pixels(__m128i lanes) {
  const __m128i three_bytes = _mm_set1_epi64x(0xFFFFFF);
  const __m128i next_three = _mm_set1_epi64x(0xFFFFFF000000);
  // In each 64-bit half the second pixel moves down one byte over the zero, leaving six colour
  // bytes and two zeros.
  const __m128i halves = _mm_or_si128(_mm_and_si128(lanes, three_bytes),
                                      _mm_and_si128(_mm_srli_epi64(lanes, 8), next_three));
  const __m128i low_six = _mm_set_epi64x(0, 0xFFFFFFFFFFFF);
  // The upper half's six bytes move down to bytes 6 to 11. The top four bytes end up zero, which
  // the caller's ORs depend on.
  return _mm_or_si128(_mm_and_si128(halves, low_six),
                      _mm_andnot_si128(low_six, _mm_srli_si128(halves, 2)));
}

// Sixteen pixels from at on, their 48 bytes in three stores.
void put_sixteen_pixels(uint8_t* at, const uint8_t* red, const uint8_t* green,
                        const uint8_t* blue) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red));
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue));
  // Interleaving twice gives r g b 0 for each pixel: first r with g and b with zero, then those
  // pairs.
  const __m128i rg_low = _mm_unpacklo_epi8(r, g), rg_high = _mm_unpackhi_epi8(r, g);
  const __m128i b_low = _mm_unpacklo_epi8(b, zero), b_high = _mm_unpackhi_epi8(b, zero);
  const __m128i p0 = packed_pixels(_mm_unpacklo_epi16(rg_low, b_low));
  const __m128i p1 = packed_pixels(_mm_unpackhi_epi16(rg_low, b_low));
  const __m128i p2 = packed_pixels(_mm_unpacklo_epi16(rg_high, b_high));
  const __m128i p3 = packed_pixels(_mm_unpackhi_epi16(rg_high, b_high));
  auto* out = reinterpret_cast<__m128i*>(at);
  // The twelve-byte groups are split 12 + 4, 8 + 8 and 4 + 12 over the stores, so exactly 48 bytes
  // are written.
  _mm_storeu_si128(out, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
  _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
  _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
}

}  // namespace
#endif

// Nothing is checked here: at must not be null, and all count pixels must fit in the memory.
void FrameMemory::put_pixels(uint8_t* at, const uint8_t* red, const uint8_t* green,
                             const uint8_t* blue, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  // 639 pixels make 39 blocks and leave 15 for the loop below.
  for (; i + 16 <= count; i += 16) put_sixteen_pixels(at + 3 * i, red + i, green + i, blue + i);
#endif
  for (; i < count; ++i) {
    at[3 * i] = red[i];
    at[3 * i + 1] = green[i];
    at[3 * i + 2] = blue[i];
  }
}

void FrameMemory::put_gray_pixels(uint8_t* at, const uint8_t* samples, size_t count) {
  put_pixels(at, samples, samples, samples, count);
}

// On false, colours may be partly filled. Entries from w.streams on are left untouched. Two
// streams to one port are accepted; whole_pixels checks the order.
bool colour_streams(const AddressedWrites& w, const std::array<uint16_t, 3>& colour_ports,
                    StreamColours& colours) {
  for (int s = 0; s < w.streams; ++s) {
    const AddressedWrites::Stream& d = w.data[s];
    int c = 0;
    while (c < 3 && colour_ports[c] != d.port) ++c;
    if (c == 3 || d.bytes == nullptr) return false;
    colours[s] = c;
  }
  return true;
}

}  // namespace pc98
