// The progress bar both programs show on standard output: a title, a row of
// "o" marks between the cursor save and restore, then "O" marks written
// over them from the left as the work goes on.
//
// Into a file or a pipe the bar goes exactly so, byte for byte: scripts
// and logs keep it. A terminal shows it as a user there needs it:
// - every mark reaches the terminal as it is made;
// - a bar wider than the terminal's line is scaled to fit, at most
//   columns - 1 marks, the "o" row and the "O" marks alike, the "O" marks
//   keeping pace with the work;
// - the "O" marks go over the "o" row by a carriage return, not by the
//   cursor save and restore, whose place is lost when the screen scrolls
//   (a bar begun on the last line would fill the line below its row);
// - the finished bar ends its line, and so does a message that comes
//   while the bar is drawn (the bar is drawn again below it at its next
//   mark).
//
// Standard output is the process's: it holds one bar at a time, and the
// bar's state is the process's too. Each bar begins afresh.
#pragma once

#include <cstdint>
#include <string_view>

// A bar as its program specifies it.
struct ProgressBarShape {
  int32_t o_marks = 0;  // the row of "o" marks
  int32_t O_marks = 0;  // the "O" marks the whole work makes
  int64_t work = 0;     // the units the whole work takes (rows, as a rule)
};

// Each call takes the program's progress_shown setting: with it false
// nothing is written (common/progress_stream.h).

// The title, then the row of "o" marks.
void progress_bar_begin(bool shown, std::string_view title, const ProgressBarShape& shape);

// work more units are done; mark is the program's own "O" at this point,
// which a file or a pipe receives. A terminal shows the "O" marks the work
// done so far is worth.
void progress_bar_step(bool shown, bool mark, int64_t work);

// The work is over: on a terminal, the bar's line ends.
void progress_bar_end(bool shown);

// The bar a terminal of columns columns shows for shape: as it is where it
// fits, else both rows scaled alike to columns - 1 marks at most. Exposed
// for the tests.
ProgressBarShape fit_progress_bar(const ProgressBarShape& shape, int columns);

// A message is about to go to the error stream (the error reporter's):
// on a terminal, the bar's line ends first, so that the message does not
// run on from the marks.
void progress_bar_interrupt();
