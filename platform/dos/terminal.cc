#include "platform/dos/terminal.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

#include "platform/dos/interrupts.h"

namespace {

termios saved_mode;
termios raw_mode;
volatile sig_atomic_t raw = 0;
volatile sig_atomic_t raw_fd = -1;  // the keyboard's terminal, once there is one
volatile sig_atomic_t screen_taken = 0;
volatile sig_atomic_t screen_fd = -1;
// What a stop (Ctrl-Z) gave up, to take again when the program continues.
volatile sig_atomic_t resume_raw = 0;
volatile sig_atomic_t resume_screen = 0;
volatile sig_atomic_t screen_lost = 0;
// A terminal whose cursor the program's console text hid (a display's
// set-up, with its picture in a window); shown again at every end.
volatile sig_atomic_t cursor_hidden_fd = -1;
volatile sig_atomic_t resume_cursor_fd = -1;

constexpr char enter_screen[] = "\x1b[?1049h\x1b[?25l\x1b[m\x1b[2J";

void end_by_signal(int signal_number) {
  terminal_restore();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

constexpr char hide_cursor[] = "\x1b[?25l";
constexpr char show_cursor[] = "\x1b[?25h";

// write(2) and nothing else: this runs in signal handlers too.
void write_all(int fd, const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

// Continued in the foreground, the program takes the terminal back as it
// had it; continued in the background it waits for the next continue.
void take_back() {
  const int terminal = screen_fd >= 0 ? screen_fd : raw_fd >= 0 ? raw_fd : resume_cursor_fd;
  if (terminal < 0 || tcgetpgrp(terminal) != getpgrp()) return;
  if (resume_raw && tcsetattr(raw_fd, TCSANOW, &raw_mode) == 0) raw = 1;
  if (resume_screen) {
    write_all(screen_fd, enter_screen, sizeof enter_screen - 1);
    screen_taken = 1;
    screen_lost = 1;
  }
  if (resume_cursor_fd >= 0) {
    write_all(resume_cursor_fd, hide_cursor, sizeof hide_cursor - 1);
    cursor_hidden_fd = resume_cursor_fd;
  }
  resume_raw = 0;
  resume_screen = 0;
  resume_cursor_fd = -1;
}

void resume(int) { take_back(); }

// Stopped (Ctrl-Z), the program gives the user the terminal as it was.
void stop(int signal_number) {
  const sig_atomic_t was_raw = raw, was_screen = screen_taken, was_hidden = cursor_hidden_fd;
  terminal_restore();
  resume_raw = resume_raw || was_raw;
  resume_screen = resume_screen || was_screen;
  if (was_hidden >= 0) resume_cursor_fd = was_hidden;
  // The stop itself, at once. Where no shell could continue the program (an
  // orphaned process group) the system discards it, and the program goes on.
  std::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal_number);
  std::signal(signal_number, stop);
  take_back();
}

// Whatever ends the process, the terminal is set back first. A fault of
// the program itself (abort, a bad pointer) still ends it as the signal
// would, with its core dump.
void restore_at_every_end() {
  static bool done = false;
  if (done) return;
  done = true;
  std::atexit(terminal_restore);
  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE})
    std::signal(s, end_by_signal);
  std::signal(SIGTSTP, stop);
  std::signal(SIGCONT, resume);
  catch_interrupt_signal(terminal_restore);
}

bool input_is_data = false;

}  // namespace

void set_standard_input_is_data(bool is_data) { input_is_data = is_data; }
bool standard_input_is_data() { return input_is_data; }

void terminal_raw_begin(int fd) {
  if (raw_fd >= 0) return;
  if (!isatty(fd) || tcgetattr(fd, &saved_mode) != 0) return;
  raw_fd = fd;  // tried once: a terminal that refuses raw mode stays as it is
  raw_mode = saved_mode;
  raw_mode.c_lflag &= ~(ICANON | ECHO);
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw_mode) != 0) return;
  raw = 1;
  restore_at_every_end();
}

void terminal_screen_begin(int fd) {
  if (screen_taken) return;
  screen_fd = fd;
  screen_taken = 1;
  restore_at_every_end();
  write_all(screen_fd, enter_screen, sizeof enter_screen - 1);
}

void terminal_cursor_hidden(int fd, bool hidden) {
  cursor_hidden_fd = hidden ? fd : -1;
  if (hidden) restore_at_every_end();
}

bool terminal_screen_lost() {
  if (!screen_lost) return false;
  screen_lost = 0;
  return true;
}

void terminal_restore() {
  if (screen_taken) {
    screen_taken = 0;
    static const char leave[] = "\x1b[m\x1b[r\x1b[?25h\x1b[?1049l";
    write_all(screen_fd, leave, sizeof leave - 1);
  }
  if (cursor_hidden_fd >= 0) {
    write_all(cursor_hidden_fd, show_cursor, sizeof show_cursor - 1);
    cursor_hidden_fd = -1;
  }
  if (!raw) return;
  raw = 0;
  tcsetattr(raw_fd, TCSANOW, &saved_mode);
}
