#include "platform/dos/dos_services.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dos/interrupts.h"
#include "platform/dos/machine_hooks.h"

namespace {

constinit MachineHooks installed_hooks;

// Without a machine there is no keyboard: its input has ended, and an
// ended input reads as Esc.
constexpr uint8_t esc_character = 0x1B;

[[noreturn]] void terminate(uint8_t status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

void vector_call(uint8_t ah, uint8_t number) {
  Registers call;
  call.ah = ah;
  call.al = number;
  dos_call_point(&call);
}

}  // namespace

void install_machine_hooks(const MachineHooks& hooks) { installed_hooks = hooks; }

const MachineHooks& machine_hooks() { return installed_hooks; }

void dos_call_point(const Registers* call) {
  if (installed_hooks.dos_call) installed_hooks.dos_call(call);
  dos_check_break();
}

InterruptHandler get_vector(uint8_t number) {
  vector_call(0x35, number);
  return read_vector_table(number);
}

void set_vector(uint8_t number, InterruptHandler handler) {
  vector_call(0x25, number);
  write_vector_table(number, handler);
  if (number == ctrl_break_vector && handler != nullptr) catch_interrupt_signal();
}

void int21(Registers& regs) {
  dos_call_point(&regs);
  switch (regs.ah) {
    case 0x07:
    case 0x08:
      regs.al = installed_hooks.read_character ? installed_hooks.read_character()
                                               : esc_character;
      return;
    case 0x4C:
      terminate(regs.al);
    default:
      // The model serves only the calls the programs make; anything else is
      // a mistake in the program, better found at once.
      std::fprintf(stderr, "INT 21h function %02Xh is not provided\n", regs.ah);
      std::abort();
  }
}

void dos_exit(uint8_t status) {
  Registers regs;
  regs.ah = 0x4C;
  regs.al = status;
  int21(regs);
  terminate(status);  // not reached
}
