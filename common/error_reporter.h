// The run's reporter of fatal errors and diagnostics. Every message of a
// run, from the front end, a module or libjpeg, goes through fail or trace.
// Messages are printf formats whose arguments are the eight 16-bit args.
#pragma once

#include <cstdint>

class ErrorReporter {
 public:
  // Prints the message as trace does, then ends the process with status 1.
  // fail itself cleans up nothing; the process's end removes the run's
  // unfinished outputs (common/output_files.h), so none is left half
  // written.
  [[noreturn]] void fail(const char* format);

  // Prints the message on the error stream, then "\n" with a second write.
  void trace(const char* format);

  // trace, when verbosity is at least level (level 0 always prints).
  void trace_at(int level, const char* format);

  int16_t verbosity = 0;  // one more per -d
  int16_t args[8] = {};   // values for the next message's placeholders

  // Called by fail after printing, in place of the exit, when set. Fuzz
  // drivers use it to unwind; it must not return.
  static void (*fail_hook)();
};
