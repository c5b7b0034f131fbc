#include "platform/dos/dos_services.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dos/interrupts.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/machine_hooks.h"

namespace {

constinit MachineHooks installed_hooks;

[[noreturn]] void terminate(uint8_t status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace

void install_machine_hooks(const MachineHooks& hooks) { installed_hooks = hooks; }

const MachineHooks& machine_hooks() { return installed_hooks; }

void dos_call_point(const Registers* call) {
  if (installed_hooks.dos_call) installed_hooks.dos_call(call);
  dos_check_break();
}

void int21(Registers& regs) {
  dos_call_point(&regs);
  switch (regs.ah) {
    case 0x07:
    case 0x08:
      regs.al = keyboard_wait().character_code;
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
