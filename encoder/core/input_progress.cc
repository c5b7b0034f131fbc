/*
 * Derives the progress bar's shape from the opened picture's height and colour space, then passes
 * begin, step and end on to the shared bar, each with the run's progress_shown setting.
 */
#include "encoder/core/input_progress.h"

#include "common/progress_bar.h"
#include "common/progress_stream.h"

void input_progress_begin(const EncodeContext& ctx, const char* title) {
  const ReadContext& input = ctx.input;
  ProgressBarShape shape;
  shape.o_marks = input.height / 16;
  // One "O" per MCU row: 16 image rows of a colour JPEG, 8 of a gray one.
  const int32_t mcu_rows = input.color_space == ColorSpace::Grayscale ? 8 : 16;
  // Rounds up so that a partial last MCU row has its mark: 100 rows give 7 in colour and 13 in
  // gray.
  shape.O_marks = static_cast<int32_t>((int64_t{input.height} + mcu_rows - 1) / mcu_rows);
  shape.work = input.height;
  progress_bar_begin(ctx.settings.progress_shown, title, shape);
  progress_flush(ctx.settings.progress_shown);
}

void announce_input(void* run, const char* title) {
  input_progress_begin(*static_cast<const EncodeContext*>(run), title);
}

void input_progress_mark(const EncodeContext& ctx, int32_t rows) {
  progress_bar_step(ctx.settings.progress_shown, true, rows);
}

void input_progress_end(const EncodeContext& ctx) {
  progress_bar_end(ctx.settings.progress_shown);
}
