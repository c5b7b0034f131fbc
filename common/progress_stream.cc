#include "common/progress_stream.h"

#include <csignal>
#include <cstdio>

#include "platform/dos/console.h"

bool progress_shown = true;

void start_progress_stream(bool shown) {
  progress_shown = shown;
  // With the picture on standard output, a reader that goes away ends the
  // run as it ends any filter in a pipeline.
  if (shown) std::signal(SIGPIPE, SIG_IGN);
}

void progress_text(std::string_view text) {
  if (!progress_shown || std::ferror(stdout)) return;
  console_write(stdout, text);
}

void progress_flush() {
  if (!progress_shown || std::ferror(stdout)) return;
  std::fflush(stdout);
}
