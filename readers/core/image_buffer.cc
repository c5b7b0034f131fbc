/*
 * Allocates a whole image as one block with a table of row pointers into it, once the run's byte
 * count admits it.
 */
#include "readers/core/image_buffer.h"

#include <algorithm>
#include <new>

#include "common/memory_limit.h"

ImageBuffer request_image_buffer(ErrorReporter& errors, uint64_t& held, int32_t row_count,
                                 int32_t row_bytes) {
  ImageBuffer buffer;
  buffer.row_count = row_count;
  buffer.row_bytes = row_bytes;
  // A request for 0 rows of 5 bytes counts 0 bytes below but allocates one row of 5.
  const uint64_t rows = static_cast<uint64_t>(std::max(row_count, 1));
  const uint64_t bytes_a_row = static_cast<uint64_t>(std::max(row_bytes, 1));
  // Both factors are widened first: 65500 rows of 131000 bytes overflow 32 bits.
  grant_full_image(errors, held,
                   static_cast<uint64_t>(std::max(row_count, 0)) *
                       static_cast<uint64_t>(std::max(row_bytes, 0)));
  buffer.bytes.reset(new (std::nothrow) uint8_t[rows * bytes_a_row]);
  buffer.row_pointers.reset(new (std::nothrow) uint8_t*[rows]);
  if (!buffer.bytes || !buffer.row_pointers) refuse_full_image(errors);
  for (uint64_t r = 0; r < rows; ++r) buffer.row_pointers[r] = buffer.bytes.get() + r * bytes_a_row;
  // Points at the heap table, not into the struct, so moving the buffer keeps it valid.
  buffer.rows = buffer.row_pointers.get();
  return buffer;
}

ImageBuffer request_image_buffer(ReadContext& ctx, int32_t row_count, int32_t row_bytes) {
  return request_image_buffer(*ctx.errors, *ctx.full_image_bytes, row_count, row_bytes);
}

void release_image_buffer(ImageBuffer& buffer) { buffer = ImageBuffer{}; }
