/*
 * Checks the reporter's text by capturing standard error, and its exit status through a death
 * test's child process.
 */
#include "common/error_reporter.h"

#include <gtest/gtest.h>

TEST(ErrorReporter, TraceFormatsArgumentsAndLevels) {
  ErrorReporter r;
  r.args[0] = 12;
  testing::internal::CaptureStderr();
  r.trace("Bogus codesize %d");
  // Verbosity is still 0, below level 1, so this must leave nothing in the captured text.
  r.trace_at(1, "hidden");
  r.verbosity = 1;
  r.args[0] = 0xf9;
  r.trace_at(1, "Ignoring GIF extension block of type 0x%02x");
  r.args[0] = 'a';
  r.args[1] = 'b';
  r.trace("%c%c and 100%%");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Bogus codesize 12\nIgnoring GIF extension block of type 0xf9\n"
            "ab and 100%\n");
}

TEST(ErrorReporterDeathTest, FailEndsWithStatusOne) {
  ErrorReporter r;
  EXPECT_EXIT(r.fail("Output file write error"), testing::ExitedWithCode(1),
              "Output file write error");
}
