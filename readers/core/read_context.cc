#include "readers/core/read_context.h"

#define JPEG_INTERNALS
#include <jpeglib.h>

#include "common/jpeg_messages.h"

void reader_opened(ReadContext& ctx, const char* title) {
  // The library's limits and order: an empty picture first. A negative
  // 32-bit size is one far past the limit.
  const auto width = static_cast<JDIMENSION>(ctx.width);
  const auto height = static_cast<JDIMENSION>(ctx.height);
  if (width == 0 || height == 0) fail_in_library_words(*ctx.errors, JERR_EMPTY_IMAGE);
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    fail_in_library_words(*ctx.errors, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  if (ctx.opened.announce != nullptr) ctx.opened.announce(ctx.opened.run, title);
}
