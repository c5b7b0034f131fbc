// The primitives, on the machine of this process.
#include "platform/pc98/io.h"

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

uint8_t inp(uint16_t port) { return pc98::machine().in(port); }
void outp(uint16_t port, uint8_t value) { pc98::machine().out(port, value); }
uint16_t inpw(uint16_t port) { return pc98::machine().in_word(port); }
void outpw(uint16_t port, uint16_t value) { pc98::machine().out_word(port, value); }
void outsb(uint16_t port, const uint8_t* bytes, uint16_t count) {
  pc98::machine().out_run(port, bytes, count);
}
void int18(Registers& regs) { pc98::machine().bios_call(regs); }
uint8_t* far_pointer(uint16_t segment, uint16_t offset) {
  return pc98::machine().memory(segment, offset);
}
