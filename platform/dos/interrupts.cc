/*
 * Keeps the vector table and turns SIGINT into a deferred call. The signal handler only sets a
 * flag while a break handler is installed; dos_check_break later runs that handler in ordinary
 * program context.
 */
#include "platform/dos/interrupts.h"

#include <csignal>

namespace {

constinit InterruptHandler vector_table[256] = {};
volatile sig_atomic_t break_pending = 0;
bool in_break_handler = false;
void (*volatile restore_before_end)() = nullptr;

void on_interrupt_signal(int signal_number) {
  if (vector_table[ctrl_break_vector] != nullptr) {
    break_pending = 1;
    return;
  }
  if (restore_before_end) restore_before_end();
  // The signal is blocked while its handler runs, so the raised one ends the process on return.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void catch_interrupt_signal(void (*restore)()) {
  // Comes before the early return, so a later call can still supply restore.
  if (restore) restore_before_end = restore;
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction action = {};
  action.sa_handler = on_interrupt_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key wait must wake up
  sigaction(SIGINT, &action, nullptr);
}

void call_interrupt(InterruptHandler handler) {
  if (handler != nullptr) handler();
}

InterruptHandler read_vector_table(uint8_t number) { return vector_table[number]; }

void write_vector_table(uint8_t number, InterruptHandler handler) {
  vector_table[number] = handler;
}

void dos_check_break() {
  if (!break_pending || in_break_handler) return;
  InterruptHandler handler = vector_table[ctrl_break_vector];
  if (handler == nullptr) return;
  // Cleared before the call, so a break arriving during the handler stays pending for a later
  // check.
  break_pending = 0;
  in_break_handler = true;
  call_interrupt(handler);
  in_break_handler = false;
}

void dos_raise_break() {
  if (vector_table[ctrl_break_vector] != nullptr)
    break_pending = 1;
  else
    std::raise(SIGINT);  // no handler: ends the program as the signal would
}
