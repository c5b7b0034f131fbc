// The primitives, on the machine of this process.
#include "platform/pc98/io.h"

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

namespace {

// The accesses before the machine has started, out of the way of the
// others: these start it first. Every access after them reaches the
// machine without a frame of its own, its rare steps all calls it ends in.
[[gnu::noinline]] uint8_t first_inp(uint16_t port) { return pc98::machine().in(port); }
[[gnu::noinline]] void first_outp(uint16_t port, uint8_t value) {
  pc98::machine().out(port, value);
}
[[gnu::noinline]] uint16_t first_inpw(uint16_t port) { return pc98::machine().in_word(port); }
[[gnu::noinline]] void first_outpw(uint16_t port, uint16_t value) {
  pc98::machine().out_word(port, value);
}

}  // namespace

uint8_t inp(uint16_t port) {
  if (pc98::g_machine == nullptr) return first_inp(port);
  return pc98::g_machine->in(port);
}
void outp(uint16_t port, uint8_t value) {
  if (pc98::g_machine == nullptr) return first_outp(port, value);
  pc98::g_machine->out(port, value);
}
uint16_t inpw(uint16_t port) {
  if (pc98::g_machine == nullptr) return first_inpw(port);
  return pc98::g_machine->in_word(port);
}
void outpw(uint16_t port, uint16_t value) {
  if (pc98::g_machine == nullptr) return first_outpw(port, value);
  pc98::g_machine->out_word(port, value);
}
void outsb(uint16_t port, const uint8_t* bytes, uint16_t count) {
  pc98::machine().out_run(port, bytes, count);
}
void outs_addressed(const AddressedWrites& writes) { pc98::machine().out_addressed(writes); }
void int18(Registers& regs) { pc98::machine().bios_call(regs); }
uint8_t* far_pointer(uint16_t segment, uint16_t offset) {
  return pc98::machine().memory(segment, offset);
}
