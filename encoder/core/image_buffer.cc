/*
 * Grants whole-image row stores from libjpeg's image pool and adds up their bytes for the run,
 * checking the new total before each allocation.
 */
#include "encoder/core/image_buffer.h"

#include <algorithm>
#include <cstdio>

#include "common/memory_limit.h"

ImageBuffer request_image_buffer(EncodeContext& ctx, int32_t row_count,
                                 int32_t row_bytes) {
  ImageBuffer buffer;
  buffer.row_count = row_count;
  buffer.row_bytes = row_bytes;
  j_common_ptr cinfo = reinterpret_cast<j_common_ptr>(ctx.jpeg);
  // Negative sizes count as zero; 64 bits hold products past 32, such as 40000 rows of 120000
  // bytes, 4800000000.
  const uint64_t bytes =
      static_cast<uint64_t>(std::max(row_count, 0)) * static_cast<uint64_t>(std::max(row_bytes, 0));
  check_full_image(cinfo, ctx.full_image_bytes + bytes);
  ctx.full_image_bytes += bytes;
  buffer.rows = (*cinfo->mem->alloc_sarray)(cinfo, JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(std::max(row_bytes, 1)),
                                            static_cast<JDIMENSION>(std::max(row_count, 1)));
  return buffer;
}

// Forgets the rows only; full_image_bytes keeps counting them.
void release_image_buffer(ImageBuffer& buffer) { buffer = ImageBuffer{}; }
