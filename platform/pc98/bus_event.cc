/*
 * Writes one bus event as a line of trace text, its numbers in hexadecimal and its layout picked
 * by the kind of access.
 */
#include "platform/pc98/bus_event.h"

#include <cstdio>

namespace pc98 {

std::string to_string(const BusEvent& e) {
  char text[64];
  // A call's value holds AH above AL: 250Ah prints as "int 21 ah=25 al=0a".
  const unsigned ah = e.value >> 8, al = e.value & 0xFF;
  switch (e.access) {
    case BusAccess::In: std::snprintf(text, sizeof text, "in %02x %02x", e.port, e.value); break;
    case BusAccess::Out: std::snprintf(text, sizeof text, "out %02x %02x", e.port, e.value); break;
    case BusAccess::InWord: std::snprintf(text, sizeof text, "inw %02x %04x", e.port, e.value); break;
    case BusAccess::OutWord: std::snprintf(text, sizeof text, "outw %02x %04x", e.port, e.value); break;
    case BusAccess::Bios:
      if (ah == 0x42)
        std::snprintf(text, sizeof text, "int 18 ah=%02x ch=%02x", ah, e.ch);
      else
        std::snprintf(text, sizeof text, "int 18 ah=%02x", ah);
      break;
    case BusAccess::Dos:
      // AL is printed for these three calls alone; other DOS calls that differ only in AL give the
      // same line.
      if (ah == 0x25 || ah == 0x35 || ah == 0x4C)
        std::snprintf(text, sizeof text, "int 21 ah=%02x al=%02x", ah, al);
      else
        std::snprintf(text, sizeof text, "int 21 ah=%02x", ah);
      break;
    case BusAccess::Interrupt: std::snprintf(text, sizeof text, "irq %02x", e.port); break;
  }
  return text;
}

}  // namespace pc98
