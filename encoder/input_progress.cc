/*
 * Prints a title above a row of one o per 16 image rows (100 rows give 6), none below 16.
 */
#include "encoder/input_progress.h"

#include <string>

#include "platform/dos/console.h"

void input_progress_begin(const EncodeContext& ctx, const char* title) {
  console_write(stdout, title);
  console_write(stdout, "\x1b[s\n");
  if (ctx.height >= 16) console_write(stdout, std::string(ctx.height / 16, 'o'));
  console_write(stdout, "\x1b[u\n");
  std::fflush(stdout);
}
