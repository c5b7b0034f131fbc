#include "platform/dos/terminal.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

#include "platform/dos/interrupts.h"

namespace {

termios saved_mode;
volatile sig_atomic_t raw = 0;
volatile sig_atomic_t screen_taken = 0;

void end_by_signal(int signal_number) {
  terminal_restore();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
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
  catch_interrupt_signal();
}

// write(2) and nothing else: this runs in signal handlers too.
void write_all(const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void terminal_raw_begin() {
  static bool tried = false;
  if (tried) return;
  tried = true;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
  termios mode = saved_mode;
  mode.c_lflag &= ~(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return;
  raw = 1;
  restore_at_every_end();
}

void terminal_screen_begin() {
  if (screen_taken) return;
  static const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[m\x1b[2J";
  screen_taken = 1;
  restore_at_every_end();
  write_all(enter, sizeof enter - 1);
}

void terminal_restore() {
  if (screen_taken) {
    screen_taken = 0;
    static const char leave[] = "\x1b[m\x1b[r\x1b[?25h\x1b[?1049l";
    write_all(leave, sizeof leave - 1);
  }
  if (!raw) return;
  raw = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}
