// A device on the machine's I/O bus: it owns its registers and answers the
// reads and writes of the ports the port map gives it.
#pragma once

#include <cstdint>

namespace pc98 {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  // A device with 16-bit registers takes a word access whole and returns
  // true; for the others the bus makes it two byte accesses, the low byte at
  // the port and the high byte at the port + 1, as it does for 8-bit cards.
  virtual bool in_word(uint16_t /*port*/, uint16_t& /*value*/) { return false; }
  virtual bool out_word(uint16_t /*port*/, uint16_t /*value*/) { return false; }
};

}  // namespace pc98
