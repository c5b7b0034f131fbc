#include "viewer/core/progress.h"

#include <string>

#include "common/progress_stream.h"

void progress_begin(const DecodeContext& ctx, const char* title) {
  progress_text(title);
  progress_text("\x1b[s\n");
  if (ctx.height >= 8) progress_text(std::string(ctx.height / 8, 'o'));
  progress_text("\x1b[u\n");
}

void progress_mark(int i) {
  if (i % 10 == 0) progress_text("O");
}
