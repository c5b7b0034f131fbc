#include "platform/dos/interrupts.h"

#include <csignal>

#include "platform/dos/machine_hooks.h"
#include "platform/dos/terminal.h"

namespace {

constinit InterruptHandler vector_table[256] = {};
volatile sig_atomic_t break_pending = 0;
bool in_break_handler = false;

void on_interrupt_signal(int signal_number) {
  if (vector_table[ctrl_break_vector] != nullptr) {
    break_pending = 1;
    return;
  }
  terminal_restore();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void vector_call(uint8_t ah, uint8_t number) {
  Registers call;
  call.ah = ah;
  call.al = number;
  dos_call_point(&call);
}

}  // namespace

void catch_interrupt_signal() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction action = {};
  action.sa_handler = on_interrupt_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key wait must wake up
  sigaction(SIGINT, &action, nullptr);
}

InterruptHandler get_vector(uint8_t number) {
  vector_call(0x35, number);
  return vector_table[number];
}

void set_vector(uint8_t number, InterruptHandler handler) {
  vector_call(0x25, number);
  vector_table[number] = handler;
  if (number == ctrl_break_vector && handler != nullptr) catch_interrupt_signal();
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
