// One step of the machine's traffic as the program makes it: a port access,
// a BIOS or DOS call, an interrupt delivered. Tests record them in order;
// PC98_TRACE writes them as text lines:
//
//   out a6 01          byte write          outw d4 0100   word write
//   in 60 20           byte read, value    inw d0 00d1    word read
//   int 18 ah=42 ch=c0 BIOS call (ch only where the call reads it)
//   int 21 ah=25 al=0a DOS call (al where the call reads it)
//   irq 0a             the machine calls interrupt vector 0Ah
#pragma once

#include <cstdint>
#include <string>

namespace pc98 {

enum class BusAccess : uint8_t { In, Out, InWord, OutWord, Bios, Dos, Interrupt };

struct BusEvent {
  BusAccess access;
  uint16_t port;   // the port, the interrupt number (18h, 21h), or the vector
  uint16_t value;  // data; AH and AL for calls
  uint8_t ch = 0;  // CH of a BIOS call
};

std::string to_string(const BusEvent& event);

}  // namespace pc98
