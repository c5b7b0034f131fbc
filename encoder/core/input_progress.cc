#include "encoder/core/input_progress.h"

#include "common/jpeg_messages.h"
#include "common/progress_bar.h"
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
  ProgressBarShape shape;
  shape.o_marks = ctx.height / 16;
  // One "O" per MCU row: 16 image rows of a colour JPEG, 8 of a gray one.
  const int32_t mcu_rows = ctx.color_space == ColorSpace::Grayscale ? 8 : 16;
  shape.O_marks = static_cast<int32_t>((int64_t{ctx.height} + mcu_rows - 1) / mcu_rows);
  shape.work = ctx.height;
  progress_bar_begin(ctx.settings.progress_shown, title, shape);
  progress_flush(ctx.settings.progress_shown);
}

void input_progress_mark(const EncodeContext& ctx, int32_t rows) {
  progress_bar_step(ctx.settings.progress_shown, true, rows);
}

void input_progress_end(const EncodeContext& ctx) {
  progress_bar_end(ctx.settings.progress_shown);
}
