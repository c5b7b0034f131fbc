#include "common/error_reporter.h"

#include <cstdio>
#include <cstdlib>

#include "common/progress_bar.h"
#include "platform/dos/console.h"

void (*ErrorReporter::fail_hook)() = nullptr;

void ErrorReporter::trace(const char* format) {
  progress_bar_interrupt();
  // The format is one of the programs' own messages (libjpeg's texts reach
  // here with their '%' doubled), so it only ever asks for integers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  console_printf(stderr, format, args[0], args[1], args[2], args[3], args[4],
                 args[5], args[6], args[7]);
#pragma GCC diagnostic pop
  console_write(stderr, "\n");
}

void ErrorReporter::trace_at(int level, const char* format) {
  if (verbosity >= level) trace(format);
}

void ErrorReporter::fail(const char* format) {
  trace(format);
  std::fflush(stdout);
  std::fflush(stderr);
  if (fail_hook) fail_hook();
  std::exit(1);
}
