#include "common/progress_stream.h"

#include <csignal>
#include <cstdio>

#include "platform/dos/console.h"

void start_progress_stream(bool progress_shown) {
  // With the picture on standard output, a reader that goes away ends the
  // run as it ends any filter in a pipeline.
  if (progress_shown) std::signal(SIGPIPE, SIG_IGN);
}

void progress_text(bool progress_shown, std::string_view text) {
  if (!progress_shown || std::ferror(stdout)) return;
  console_write(stdout, text);
}

void progress_flush(bool progress_shown) {
  if (!progress_shown || std::ferror(stdout)) return;
  std::fflush(stdout);
}
