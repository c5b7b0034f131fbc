// The primitives, and the machine's power-up: as a BIOS does, it fills its
// vectors before any program runs, and it joins the DOS layer's calls.
#include "platform/pc98/io.h"

#include "platform/dos/interrupts.h"
#include "platform/dos/machine_hooks.h"
#include "platform/pc98/machine.h"

namespace {

// Console output alone does not start the machine: the encoder and the file
// outputs write to the console and never need it.
void on_dos_call(const Registers* call) {
  if (call)
    pc98::machine().dos_call(call);
  else if (pc98::Machine* m = pc98::started_machine())
    m->dos_call(call);
}
void on_key_wait() { pc98::machine().key_wait(); }
void on_waiting(uint64_t ns) { pc98::machine().pass_time(ns); }

struct PowerUp {
  PowerUp() {
    write_vector_table(pc98::InterruptController::vector_base +
                           pc98::InterruptController::retrace_level,
                       pc98::bios_retrace_handler);
    install_machine_hooks({on_dos_call, on_key_wait, on_waiting});
  }
} power_up;

}  // namespace

uint8_t inp(uint16_t port) { return pc98::machine().in(port); }
void outp(uint16_t port, uint8_t value) { pc98::machine().out(port, value); }
uint16_t inpw(uint16_t port) { return pc98::machine().in_word(port); }
void outpw(uint16_t port, uint16_t value) { pc98::machine().out_word(port, value); }
void int18(Registers& regs) { pc98::machine().bios_call(regs); }
uint8_t* far_pointer(uint16_t segment, uint16_t offset) {
  return pc98::machine().memory(segment, offset);
}
