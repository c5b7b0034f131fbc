#include "encoder/core/input_progress.h"

#include <string>

#include "common/progress_stream.h"

void input_progress_begin(const EncodeContext& ctx, const char* title) {
  const bool shown = ctx.settings.progress_shown;
  progress_text(shown, title);
  progress_text(shown, "\x1b[s\n");
  if (ctx.input.height >= 16) progress_text(shown, std::string(ctx.input.height / 16, 'o'));
  progress_text(shown, "\x1b[u\n");
  progress_flush(shown);
}

void announce_input(void* run, const char* title) {
  input_progress_begin(*static_cast<const EncodeContext*>(run), title);
}
