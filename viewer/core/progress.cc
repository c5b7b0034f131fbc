/*
 * Turns a writer's rows into steps of the shared progress bar, each row counting as one.
 */
#include "viewer/core/progress.h"

#include "common/progress_bar.h"

void progress_begin(const DecodeContext& ctx, const char* title, int passes) {
  ProgressBarShape shape;
  // 20 rows give 2 "o" marks but 3 "O" marks, the last for the 4 rows left over.
  shape.o_marks = ctx.height / 8;
  // A batch of 8 k rows makes k marks: one for every 8 rows begun.
  shape.O_marks = static_cast<int32_t>((int64_t{ctx.height} + 7) / 8);
  shape.work = int64_t{ctx.height} * passes;
  progress_bar_begin(ctx.settings.progress_shown, title, shape);
}

void progress_mark(const DecodeContext& ctx, int i) {
  // In a batch of 16 rows, rows 0 and 10 make the marks.
  progress_bar_step(ctx.settings.progress_shown, i % 10 == 0, 1);
}

void progress_pass_row(const DecodeContext& ctx) {
  progress_bar_step(ctx.settings.progress_shown, false, 1);
}

void progress_end(const DecodeContext& ctx) { progress_bar_end(ctx.settings.progress_shown); }
