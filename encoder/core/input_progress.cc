#include "encoder/core/input_progress.h"

#include <string>

#include "common/jpeg_messages.h"
#include "common/progress_stream.h"

namespace {

// The library refuses an empty image or a size past its limit once
// open_input is over; a header that claims one (a 32-bit height makes 134
// million marks) is refused before its bar, with the same message and in
// the library's order.
void refuse_unusable_size(const EncodeContext& ctx) {
  const auto width = static_cast<JDIMENSION>(ctx.width);
  const auto height = static_cast<JDIMENSION>(ctx.height);
  if (width == 0 || height == 0) ERREXIT(ctx.jpeg, JERR_EMPTY_IMAGE);
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    ERREXIT1(ctx.jpeg, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
}

}  // namespace

void input_progress_begin(const EncodeContext& ctx, const char* title) {
  refuse_unusable_size(ctx);
  const bool shown = ctx.settings.progress_shown;
  progress_text(shown, title);
  progress_text(shown, "\x1b[s\n");
  if (ctx.height >= 16) progress_text(shown, std::string(ctx.height / 16, 'o'));
  progress_text(shown, "\x1b[u\n");
  progress_flush(shown);
}
