// Whole packets with 16-byte moves: every packet writes its first 64
// bytes whatever its kind and length, a literal's from its bytes and a
// repeat's from its pixel spread over four 16-byte lanes, the two chosen
// by a mask rather than a branch; only a packet longer than 64 bytes takes
// a branch for the rest. The step to the next header follows from the
// header alone, as in the walk without writing. Bytes written past a
// packet's end are written again by the packets after it, or lie in the
// 16 bytes of room past the row.
#include "readers/targa_packets.h"

#include "common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace targa {

namespace {

#if defined(__x86_64__)

// Pixels of PB bytes from where a packet may start up to the row's end
// for a 64-byte write to stay within the row and its 16 bytes of room.
template <int PB>
constexpr int32_t kBlindPixels = (48 + PB - 1) / PB;

// Lane k of a repeated pixel of PB bytes starts at byte (16 k) % PB of it.
template <int PB>
__attribute__((target("ssse3"))) __m128i spread_mask(int lane) {
  alignas(16) int8_t m[16];
  for (int j = 0; j < 16; ++j) m[j] = static_cast<int8_t>((16 * lane + j) % PB);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

template <int PB>
__attribute__((target("ssse3"))) int32_t unpack_blind(const uint8_t*& from, const uint8_t* last,
                                                      uint8_t* row, int32_t x, int32_t width) {
  const __m128i spread[4] = {spread_mask<PB>(0), spread_mask<PB>(1), spread_mask<PB>(2),
                             spread_mask<PB>(3)};
  const uint8_t* p = from;
  uint8_t* out = row + static_cast<size_t>(x) * PB;
  while (p <= last && width - x >= kBlindPixels<PB>) {
    const uint32_t header = *p;
    const int32_t count = packet_pixels(header);
    if (count > width - x) break;  // it runs on into the next row
    const size_t bytes = static_cast<size_t>(count) * PB;
    const __m128i pixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i repeat = _mm_set1_epi8(static_cast<char>(0 - (header >> 7)));
    __m128i lanes[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i literal = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1 + 16 * k));
      lanes[k] = _mm_or_si128(_mm_and_si128(repeat, _mm_shuffle_epi8(pixel, spread[k])),
                              _mm_andnot_si128(repeat, literal));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), lanes[k]);
    }
    if (bytes > 64) {
      if (header & 0x80) {
        // The spread repeats every 48 bytes (16 for 1, 2 and 4-byte pixels).
        for (size_t i = 64; i < bytes; i += 16)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lanes[(i % 48) / 16 % 3]);
      } else {
        std::memcpy(out + 64, p + 65, bytes - 64);
      }
    }
    out += bytes;
    x += count;
    p += packet_bytes(header, PB);
  }
  from = p;
  return x;
}

#endif

}  // namespace

int32_t unpack_whole_packets(int pixel_bytes, const uint8_t*& p, const uint8_t* last, uint8_t* row,
                             int32_t x, int32_t width) {
#if defined(__x86_64__)
  if (cpu_has_ssse3()) {
    switch (pixel_bytes) {
      case 1: return unpack_blind<1>(p, last, row, x, width);
      case 2: return unpack_blind<2>(p, last, row, x, width);
      case 3: return unpack_blind<3>(p, last, row, x, width);
      case 4: return unpack_blind<4>(p, last, row, x, width);
      default: break;
    }
  }
#endif
  return x;
}

}  // namespace targa
