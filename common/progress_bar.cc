#include "common/progress_bar.h"

#include <algorithm>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/progress_stream.h"

namespace {

// The bar on standard output now.
struct Bar {
  bool on_terminal = false;
  // On a terminal: the bar as it fits there, the work done, the "O"
  // marks drawn, and whether the cursor still stands on the bar's line.
  ProgressBarShape fitted;
  int64_t done = 0;
  int32_t drawn = 0;
  bool on_its_line = false;
};

Bar bar;

int terminal_columns() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The marks due for the work done: the whole work gives all of them.
int32_t marks_due() {
  const ProgressBarShape& f = bar.fitted;
  if (f.work <= 0) return f.O_marks;
  return static_cast<int32_t>(std::min(bar.done, f.work) * f.O_marks / f.work);
}

// The bar from the start of a line: its "o" row, back to its start, and
// the "O" marks drawn so far.
std::string whole_bar() {
  return std::string(bar.fitted.o_marks, 'o') + '\r' + std::string(bar.drawn, 'O');
}

void draw_on_terminal(const std::string& text) {
  progress_text(true, text);
  progress_flush(true);  // a terminal holds a line's text until its end
  bar.on_its_line = true;
}

}  // namespace

ProgressBarShape fit_progress_bar(const ProgressBarShape& shape, int columns) {
  ProgressBarShape fitted = shape;
  fitted.o_marks = std::max(shape.o_marks, 0);
  fitted.O_marks = std::max(shape.O_marks, 0);
  const int64_t room = std::max(columns - 1, 0);
  const int64_t widest = std::max(fitted.o_marks, fitted.O_marks);
  if (widest <= room) return fitted;
  fitted.o_marks = static_cast<int32_t>(fitted.o_marks * room / widest);
  fitted.O_marks = static_cast<int32_t>(fitted.O_marks * room / widest);
  return fitted;
}

void progress_bar_begin(bool shown, std::string_view title, const ProgressBarShape& shape) {
  bar = Bar{};
  if (!shown) return;
  bar.on_terminal = isatty(STDOUT_FILENO);
  progress_text(shown, title);
  if (!bar.on_terminal) {
    progress_text(shown, "\x1b[s\n");
    if (shape.o_marks > 0) progress_text(shown, std::string(shape.o_marks, 'o'));
    progress_text(shown, "\x1b[u\n");
    return;
  }
  bar.fitted = fit_progress_bar(shape, terminal_columns());
  draw_on_terminal(whole_bar());
}

void progress_bar_step(bool shown, bool mark, int64_t work) {
  if (!shown) return;
  if (!bar.on_terminal) {
    if (mark) progress_text(shown, "O");
    return;
  }
  bar.done += work;
  const int32_t due = marks_due();
  if (due <= bar.drawn) return;
  // After a message the bar is drawn again, on the line below it.
  std::string text = bar.on_its_line ? std::string() : whole_bar();
  text.append(static_cast<size_t>(due - bar.drawn), 'O');
  bar.drawn = due;
  draw_on_terminal(text);
}

void progress_bar_end(bool shown) {
  if (shown && bar.on_terminal && bar.on_its_line) draw_on_terminal("\n");
  bar = Bar{};
}

void progress_bar_interrupt() {
  if (!bar.on_terminal || !bar.on_its_line || !isatty(STDERR_FILENO)) return;
  draw_on_terminal("\n");
  bar.on_its_line = false;
}
