#include "platform/dos/terminal.h"

#include <csignal>
#include <initializer_list>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include "platform/dos/interrupts.h"

namespace {

termios saved_mode;
volatile sig_atomic_t raw = 0;

void end_by_signal(int signal_number) {
  terminal_restore();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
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
  std::atexit(terminal_restore);
  for (int s : {SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, end_by_signal);
  catch_interrupt_signal();
}

void terminal_restore() {
  if (!raw) return;
  raw = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}
