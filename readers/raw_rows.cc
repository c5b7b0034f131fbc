/*
 * Hands out an image's rows from a buffer of whole rows, and splits interleaved samples into three
 * planes. start sets the counts, then each next returns a pointer into the block and refills it
 * once its rows are used up. split_rgb lets the SSSE3 loop take the groups of 16 pixels and the
 * scalar loop finish from where that stopped.
 */
#include "readers/raw_rows.h"

#include <algorithm>
#include <cstring>

#include "common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Large enough that the library reads straight into it and the system
// calls are few; small enough to stay in the cache.
constexpr size_t block_size = 256 * 1024;

void split_scalar(const uint8_t* raw, uint8_t* red, uint8_t* green, uint8_t* blue, int32_t begin,
                  int32_t end) {
  // raw points at the row's first pixel, not at begin: for begin 96 this skips 288 bytes.
  raw += static_cast<size_t>(begin) * 3;
  for (int32_t x = begin; x < end; ++x, raw += 3) {
    red[x] = raw[0];
    green[x] = raw[1];
    blue[x] = raw[2];
  }
}

#if defined(__x86_64__)

// 16 pixels (48 bytes) at a time: each plane gathers its bytes from the
// three loads with one byte shuffle each.
__attribute__((target("ssse3"))) int32_t split_ssse3(const uint8_t* raw, uint8_t* red,
                                                      uint8_t* green, uint8_t* blue,
                                                      int32_t width) {
  // mask[c][k]: where sample c of the 16 pixels lies in load k (-1: not there).
  alignas(16) static const int8_t mask[3][3][16] = {
      {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}},
      {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}},
      {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}},
  };
  uint8_t* const planes[3] = {red, green, blue};
  __m128i m[3][3];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k)
      m[c][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask[c][k]));
  int32_t x = 0;
  // Only whole groups of 16 are taken, so no load or store passes the row: a width of 100 stops at
  // 96.
  for (; x + 16 <= width; x += 16, raw += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 16));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 32));
    for (int c = 0; c < 3; ++c) {
      // A mask byte of -1 makes the shuffle write zero, so the OR joins three parts that never
      // overlap. Red of pixel 6 is byte 18 of the group, hence byte 2 of b.
      const __m128i plane = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(a, m[c][0]), _mm_shuffle_epi8(b, m[c][1])),
          _mm_shuffle_epi8(d, m[c][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + x), plane);
    }
  }
  return x;
}

#endif

}  // namespace

void RawRowReader::start(int32_t rows, size_t row_bytes, const char* short_message) {
  row_bytes_ = row_bytes;
  rows_left_ = std::max<int32_t>(rows, 0);
  // Equal offsets make the first next read a block.
  next_ = end_ = held_ = 0;
  short_message_ = short_message;
}

const uint8_t* RawRowReader::next(ReadContext& ctx) {
  if (next_ >= end_) {
    // Rows of 3000 bytes give 87 to a block. A row longer than the block is still read whole, and
    // the upper bound stays at least 1 because clamp needs ordered bounds.
    const size_t rows = std::clamp<size_t>(block_size / std::max<size_t>(row_bytes_, 1), 1,
                                           std::max<int32_t>(rows_left_, 1));
    end_ = rows * row_bytes_;
    if (block_.size() < end_) block_.resize(end_);
    held_ = std::fread(block_.data(), 1, end_, ctx.in_file);
    rows_left_ -= static_cast<int32_t>(rows);
    next_ = 0;
  }
  // Checked for each row, not at the read: with 7000 bytes held and rows of 3000, two rows pass
  // and the third fails.
  if (held_ < next_ + row_bytes_) ctx.errors->fail(short_message_);
  const uint8_t* row = block_.data() + next_;
  next_ += row_bytes_;
  return row;
}

void RawRowReader::release() { block_ = {}; }

void split_rgb(const uint8_t* raw, RowBuffers rows, int32_t width) {
  int32_t done = 0;
#if defined(__x86_64__)
  if (cpu_has_ssse3()) done = split_ssse3(raw, rows[0], rows[1], rows[2], width);
#endif
  split_scalar(raw, rows[0], rows[1], rows[2], done, width);
}
