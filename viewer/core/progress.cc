#include "viewer/core/progress.h"

#include <string>

#include "common/progress_stream.h"

void progress_begin(const DecodeContext& ctx, const char* title) {
  const bool shown = ctx.settings.progress_shown;
  progress_text(shown, title);
  progress_text(shown, "\x1b[s\n");
  if (ctx.height >= 8) progress_text(shown, std::string(ctx.height / 8, 'o'));
  progress_text(shown, "\x1b[u\n");
}

void progress_mark(const DecodeContext& ctx, int i) {
  if (i % 10 == 0) progress_text(ctx.settings.progress_shown, "O");
}
