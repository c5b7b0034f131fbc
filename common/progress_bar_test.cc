#include "common/progress_bar.h"

#include <gtest/gtest.h>

// On a terminal a bar keeps the marks it is specified with where they fit
// the line, and is scaled to columns - 1 marks where they do not, both
// rows alike.
TEST(ProgressBar, FitsTheTerminalsLine) {
  struct Case {
    int32_t o_marks, O_marks;
    int columns;
    int32_t shown_o, shown_O;
  } cases[] = {
      {50, 50, 80, 50, 50},     // 640x400: as specified
      {79, 79, 80, 79, 79},     // just fits
      {80, 80, 80, 79, 79},     // one too many
      {375, 375, 80, 79, 79},   // 3000 rows
      {25, 50, 80, 25, 50},     // the encoder's gray bar runs on, and fits
      {187, 375, 80, 39, 79},   // ... and where it does not, keeps its shape
      {8191, 8188, 132, 131, 130},
      {0, 1, 80, 0, 1},         // fewer than 8 rows
      {10, 10, 1, 0, 0},        // no room at all
  };
  for (const Case& c : cases) {
    const ProgressBarShape fitted =
        fit_progress_bar({.o_marks = c.o_marks, .O_marks = c.O_marks, .work = 1000}, c.columns);
    EXPECT_EQ(fitted.o_marks, c.shown_o) << c.o_marks << " on " << c.columns;
    EXPECT_EQ(fitted.O_marks, c.shown_O) << c.O_marks << " on " << c.columns;
    EXPECT_EQ(fitted.work, 1000);
  }
}
