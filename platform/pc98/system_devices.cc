#include "platform/pc98/system_devices.h"

#include <iterator>

namespace pc98 {

// Writes to both are dropped: the switches behind port 31h are the
// machine's settings, and the text screen is the host's console.
constexpr PortRow<SystemPort> SystemPort::ports[] = {
    {0x31, 0x31, &SystemPort::read_value},  // read: the system switches (PC98_PORT31)
};

constexpr PortRow<TextGdc> TextGdc::ports[] = {
    {0x60, 0x60, &TextGdc::read_status},  // read: status, vertical blank in bit 5
    {0x62, 0x62},                         // commands: not modelled
};

void SystemPort::install(Bus& bus) { bus.install<ports, std::size(ports)>(*this); }

void TextGdc::install(Bus& bus) { bus.install<ports, std::size(ports)>(*this); }

uint8_t TextGdc::read_status(uint16_t) {
  return fifo_empty | (clock_.in_vertical_blank() ? vertical_blank : 0);
}

}  // namespace pc98
