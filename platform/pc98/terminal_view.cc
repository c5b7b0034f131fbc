// The terminal view: the monitor as coloured half blocks on standard
// output, redrawn at a bounded rate as the machine works and at once at
// every key wait.
#include "platform/pc98/terminal_view.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/dos/console.h"
#include "platform/dos/terminal.h"
#include "platform/pc98/live_view.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/monitor.h"
#include "platform/pc98/pacer.h"

namespace pc98 {

TerminalLayout lay_out_picture(int columns, int rows, bool tall_pixels) {
  TerminalLayout layout;
  layout.columns = std::max(columns, 1);
  layout.rows = std::max(rows, 2);
  layout.picture_rows = layout.rows - 1;
  const int area_width = layout.columns;
  const int area_height = 2 * layout.picture_rows;
  // The picture as the eye should see it: 640 wide, 400 or (tall pixels)
  // 480 high. Never larger than that, and as large as the area allows.
  const int shape_height = tall_pixels ? monitor_tall_height : monitor_height;
  int width, height;
  if (area_width * shape_height <= area_height * monitor_width) {
    width = std::min(area_width, monitor_width);
    height = (width * shape_height * 2 + monitor_width) / (2 * monitor_width);
  } else {
    height = std::min(area_height, shape_height);
    width = (height * monitor_width * 2 + shape_height) / (2 * shape_height);
  }
  layout.width = std::clamp(width, 1, area_width);
  layout.height = std::clamp(height, 1, area_height);
  layout.left = (area_width - layout.width) / 2;
  layout.top = (area_height - layout.height) / 2;
  return layout;
}

std::vector<uint8_t> reduce_picture(const uint8_t* rgb, int width, int height,
                                    const LightMix& mix) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
  auto span = [](int i, int n, int size) {
    const int first = i * size / n;
    return std::pair{first, std::max(first + 1, (i + 1) * size / n)};
  };
  for (int y = 0; y < height; ++y) {
    const auto [y0, y1] = span(y, height, monitor_height);
    for (int x = 0; x < width; ++x) {
      const auto [x0, x1] = span(x, width, monitor_width);
      double light[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 3; ++c)
            light[c] += mix.light(rgb[(sy * monitor_width + sx) * 3 + c]);
      const int count = (y1 - y0) * (x1 - x0);
      for (int c = 0; c < 3; ++c)
        out[(static_cast<size_t>(y) * width + x) * 3 + c] = mix.value(light[c] / count);
    }
  }
  return out;
}

namespace {

constexpr uint64_t unknown_cell = ~uint64_t{0};
constexpr char upper_half_block[] = "\xe2\x96\x80";

uint32_t pixel_at(const std::vector<uint8_t>& reduced, const TerminalLayout& layout, int column,
                  int pixel_row) {
  const int x = column - layout.left, y = pixel_row - layout.top;
  if (x < 0 || y < 0 || x >= layout.width || y >= layout.height) return 0;
  const uint8_t* p = &reduced[(static_cast<size_t>(y) * layout.width + x) * 3];
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

void append_colour(std::string& out, int ground, uint32_t rgb) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;2;%u;%u;%um", ground, rgb >> 16, rgb >> 8 & 0xFF,
                rgb & 0xFF);
  out += text;
}

}  // namespace

std::string paint_picture(const std::vector<uint8_t>& reduced, const TerminalLayout& layout,
                          std::vector<uint64_t>& shown) {
  const size_t cells = static_cast<size_t>(layout.columns) * layout.picture_rows;
  if (shown.size() != cells) shown.assign(cells, unknown_cell);
  std::string out;
  int cursor_row = -1, cursor_column = -1;
  int64_t foreground = -1, background = -1;
  for (int row = 0; row < layout.picture_rows; ++row) {
    for (int column = 0; column < layout.columns; ++column) {
      const uint32_t top = pixel_at(reduced, layout, column, 2 * row);
      const uint32_t bottom = pixel_at(reduced, layout, column, 2 * row + 1);
      const uint64_t cell = uint64_t{top} << 24 | bottom;
      uint64_t& was = shown[static_cast<size_t>(row) * layout.columns + column];
      if (was == cell) continue;
      was = cell;
      if (row != cursor_row || column != cursor_column) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
        out += move;
      }
      if (foreground != top) append_colour(out, 38, top), foreground = top;
      if (background != bottom) append_colour(out, 48, bottom), background = bottom;
      out += upper_half_block;
      cursor_row = row;
      cursor_column = column + 1;
    }
  }
  if (!out.empty()) out += "\x1b[m";
  return out;
}

void ConsoleTranscript::end_line(int fd) {
  std::string& text = streams_[fd].partial;
  if (text.find_first_not_of(" \t") != std::string::npos) lines_.push_back({fd, text});
  text.clear();
}

void ConsoleTranscript::add(int fd, std::string_view text) {
  fd = fd == 2 ? 2 : 1;
  Stream& s = streams_[fd];
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (s.state) {
      case State::Escape:
        s.state = c == '[' ? State::Sequence : State::Text;
        continue;
      case State::Sequence:
        if (c >= 0x40 && c <= 0x7E) s.state = State::Text;
        continue;
      case State::Text:
        break;
    }
    if (c == 0x1B)
      s.state = State::Escape;
    else if (c == '\n')
      end_line(fd);
    else if (c == '\a')
      ++bells_;
    else if (c == '\t' || (c >= 0x20 && c != 0x7F))
      s.partial.push_back(ch);
  }
}

std::vector<ConsoleTranscript::Line> ConsoleTranscript::lines() const {
  std::vector<Line> out = lines_;
  for (int fd : {1, 2})
    if (streams_[fd].partial.find_first_not_of(" \t") != std::string::npos)
      out.push_back({fd, streams_[fd].partial});
  return out;
}

std::string ConsoleTranscript::last_line() const {
  for (int fd : {2, 1})
    if (streams_[fd].partial.find_first_not_of(" \t") != std::string::npos)
      return streams_[fd].partial;
  return lines_.empty() ? std::string() : lines_.back().text;
}

namespace {

constexpr std::chrono::milliseconds redraw_interval{50};

void redraw(const Machine& machine);

struct TerminalView final : MachineWatcher {
  int fd = STDOUT_FILENO;  // the terminal drawn on
  bool tall_pixels = false;
  bool open = false;
  TerminalLayout layout;
  std::vector<uint64_t> shown;
  ConsoleTranscript transcript;
  int bells_rung = 0;
  bool key_awaited = false;
  std::string status;  // what the last line shows
  Pacer pacer{redraw_interval};

  void activity(Machine& machine) override;
  // Keys queued by key-repeat are each read, and each moves the picture,
  // but only the last of them is drawn: the view keeps up with a held key.
  // (While they are read, activity still redraws at the pacer's rate.)
  void key_wait(Machine& machine) override {
    key_awaited = true;
    if (open && !machine.keyboard().key_ready()) redraw(machine);
  }
  // The prompt stays until the next redraw, as a browsing program is back
  // at its key wait long before.
  void key_wait_ended(Machine&) override { key_awaited = false; }
};

// The one terminal: its console sink and its end at exit reach it here.
TerminalView* view = nullptr;
volatile sig_atomic_t resized = 0;

void on_resize(int) { resized = 1; }

void send(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(view->fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

TerminalLayout current_layout() {
  winsize size = {};
  int columns = 80, rows = 24;
  if (ioctl(view->fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  return lay_out_picture(columns, rows, view->tall_pixels);
}

// The status line scrolls on its own: a stray line end there leaves the
// picture where it is.
void set_up_screen() {
  char region[32];
  std::snprintf(region, sizeof region, "\x1b[2J\x1b[%d;%dr", view->layout.rows,
                view->layout.rows);
  send(region);
  view->shown.clear();
  view->status.clear();
}

// The program's newest text, or while it waits for a key, the prompt.
void draw_status_line() {
  const std::string text =
      view->key_awaited ? live_view_caption(true) : view->transcript.last_line();
  if (text == view->status) return;
  view->status = text;
  // Cut to the width in characters; a wide character may still push the
  // end into the next line of the scroll region, where it does no harm.
  std::string line;
  int characters = 0;
  for (const char c : text) {
    const bool starts_character = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts_character && ++characters > view->layout.columns - 1) break;
    line.push_back(c);
  }
  char move[32];
  std::snprintf(move, sizeof move, "\x1b[%d;1H\x1b[m\x1b[2K", view->layout.rows);
  send(std::string(move) + line);
}

void redraw(const Machine& machine) {
  if (terminal_screen_lost() || resized) {
    resized = 0;
    view->layout = current_layout();
    set_up_screen();
  }
  const std::vector<uint8_t> frame = monitor_frame(machine);
  const std::vector<uint8_t> reduced = reduce_picture(
      frame.data(), view->layout.width, view->layout.height, light_mix(machine.settings().gamma));
  send(paint_picture(reduced, view->layout, view->shown));
  draw_status_line();
}

void TerminalView::activity(Machine& machine) {
  if (open && (pacer.due(machine.clock().now) || resized)) redraw(machine);
}

void take_text(std::FILE* stream, std::string_view text) {
  view->transcript.add(fileno(stream), text);
  if (view->transcript.bells() > view->bells_rung) {
    view->bells_rung = view->transcript.bells();
    send("\a");
  }
  draw_status_line();
}

// At the process's end: the user's screen back, then what the program
// wrote while the picture covered it.
void close_terminal_view() {
  if (!view) return;
  set_console_terminal_sink(nullptr);
  view->open = false;  // the machine may still be told of work: no more drawing
  terminal_restore();
  for (const ConsoleTranscript::Line& line : view->transcript.lines()) {
    const std::string text = line.text + "\n";
    if (write(line.fd, text.data(), text.size()) < 0) break;
  }
  view = nullptr;
}

}  // namespace

MachineWatcher* open_terminal_view(Machine& machine) {
  // Standard output redirected (pxv -W photo.jpg > log), the picture goes
  // to the terminal the program runs on, and the output to its file.
  int fd = STDOUT_FILENO;
  if (!isatty(fd) && (fd = open("/dev/tty", O_RDWR | O_CLOEXEC)) < 0) return nullptr;
  // The keys: standard input's when it is a terminal (as a rule this one);
  // else this terminal's as well, beside whatever standard input brings.
  int keys = STDIN_FILENO;
  if (!isatty(keys) || standard_input_is_data()) {
    keys = fd != STDOUT_FILENO ? fd : open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (keys >= 0) machine.keyboard().add_input(keys);
  }
  static TerminalView the_view;
  view = &the_view;
  view->fd = fd;
  view->tall_pixels = machine.settings().tall_pixels;
  view->open = true;
  std::fflush(stdout);
  std::fflush(stderr);
  if (keys >= 0) terminal_raw_begin(keys);
  terminal_screen_begin(fd);
  view->layout = current_layout();
  set_up_screen();

  struct sigaction action = {};
  action.sa_handler = on_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file reads must not fail for a resize
  sigaction(SIGWINCH, &action, nullptr);

  set_console_terminal_sink(take_text);
  std::atexit(close_terminal_view);
  return view;
}

}  // namespace pc98
