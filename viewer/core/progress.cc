#include "viewer/core/progress.h"

#include <string>

#include "platform/dos/console.h"

void progress_begin(const DecodeContext& ctx, const char* title) {
  console_write(stdout, title);
  console_write(stdout, "\x1b[s\n");
  if (ctx.height >= 8) console_write(stdout, std::string(ctx.height / 8, 'o'));
  console_write(stdout, "\x1b[u\n");
}

void progress_mark(int i) {
  if (i % 10 == 0) console_write(stdout, "O");
}
