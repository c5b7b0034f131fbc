/*
 * Stores the picture's rows one after another as they come, each packed to three samples a pixel
 * and copied, since the packer reuses its row.
 */
#include "viewer/core/kept_picture.h"

#include <algorithm>

#include "common/memory_limit.h"

void reserve_kept_picture(DecodeContext& ctx, uint64_t extra_bytes) {
  // Widened before multiplying: 65500 by 65500 pixels need 12,870,750,000 bytes, past 32 bits.
  const uint64_t kept = 3 * uint64_t(ctx.width) * uint64_t(ctx.height);
  grant_full_image(*ctx.errors, ctx.full_image_bytes, kept + extra_bytes);
}

void keep_picture_open(KeptPicture& picture, const DecodeContext& ctx) {
  picture.packer.use_planes(ctx.width, ctx.output_space == ColorSpace::Grayscale ? gray_as_rgb
                                                                                  : rgb_order);
  picture.rgb.resize(3 * static_cast<size_t>(ctx.width) * static_cast<size_t>(ctx.height));
}

void keep_row(KeptPicture& picture, const RowBatch& rows, int r) {
  const size_t bytes = picture.packer.row_bytes();
  // Row n starts at n * bytes, so no more than ctx.height rows may be kept.
  uint8_t* kept = picture.rgb.data() + static_cast<size_t>(picture.rows++) * bytes;
  std::copy_n(picture.packer.pack(rows, r), bytes, kept);
}

void release_kept_picture(KeptPicture& picture) { picture.rgb = {}; }
