/*
 * Takes sample rows from libjpeg's image pool, which the library empties when the image is
 * finished or aborted, so releasing a buffer only resets its fields.
 */
#include "encoder/image_buffer.h"

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>

ImageBuffer request_image_buffer(EncodeContext& ctx, int32_t row_count,
                                 int32_t row_bytes) {
  ImageBuffer buffer;
  buffer.row_count = row_count;
  buffer.row_bytes = row_bytes;
  j_common_ptr cinfo = reinterpret_cast<j_common_ptr>(ctx.jpeg);
  // Empty sizes still request one row of one byte, while the buffer's own counts keep the zero.
  buffer.rows = (*cinfo->mem->alloc_sarray)(cinfo, JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(std::max(row_bytes, 1)),
                                            static_cast<JDIMENSION>(std::max(row_count, 1)));
  return buffer;
}

void release_image_buffer(ImageBuffer& buffer) { buffer = ImageBuffer{}; }
