// The machine's I/O bus: one table, port -> the handlers of the device
// that answers it.
//
// A device declares its ports at the top of its file as a map, one row a
// port (or a range of ports) with its read and write handlers, and installs
// the map here. A handler left out, or a port no device answers, reads FFh
// and drops what is written, as the open bus does; the machine traces every
// access whoever answers it. A word access goes to the row's word handler
// where it has one; else it is two byte accesses, the low byte at the port
// and the high byte at the port + 1, as for an 8-bit card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc98 {

template <class Device>
struct PortRow {
  uint16_t first, last;
  uint8_t (Device::*read)(uint16_t port) = nullptr;
  void (Device::*write)(uint16_t port, uint8_t value) = nullptr;
  uint16_t (Device::*read_word)(uint16_t port) = nullptr;
  void (Device::*write_word)(uint16_t port, uint16_t value) = nullptr;
};

class Bus {
 public:
  Bus() = default;

  uint8_t read(uint16_t port) {
    const Handler& h = handler(port);
    return h.read ? h.read(h, port) : open_bus;
  }
  void write(uint16_t port, uint8_t value) {
    const Handler& h = handler(port);
    if (h.write) h.write(h, port, value);
  }
  uint16_t read_word(uint16_t port) {
    const Handler& h = handler(port);
    if (h.read_word) return h.read_word(h, port);
    const uint8_t low = read(port);
    return static_cast<uint16_t>(low | read(static_cast<uint16_t>(port + 1)) << 8);
  }
  void write_word(uint16_t port, uint16_t value) {
    const Handler& h = handler(port);
    if (h.write_word) {
      h.write_word(h, port, value);
      return;
    }
    write(port, value & 0xFF);
    write(static_cast<uint16_t>(port + 1), value >> 8);
  }

  // The rows of map answer their ports from now on, for device.
  template <class Device, size_t N>
  void install(Device& device, const PortRow<Device> (&map)[N]) {
    for (const PortRow<Device>& row : map) install_row(device, row);
  }
  // Ports first..last answer nobody again.
  void remove(uint16_t first, uint16_t last) {
    for (uint32_t port = first; port <= last; ++port) route_[port] = 0;
  }

 private:
  static constexpr uint8_t open_bus = 0xFF;

  // A row of a device's map with the device it belongs to; the functions
  // call the row's member handlers on it.
  struct Handler {
    void* device = nullptr;
    const void* row = nullptr;
    uint8_t (*read)(const Handler&, uint16_t) = nullptr;
    void (*write)(const Handler&, uint16_t, uint8_t) = nullptr;
    uint16_t (*read_word)(const Handler&, uint16_t) = nullptr;
    void (*write_word)(const Handler&, uint16_t, uint16_t) = nullptr;
  };

  const Handler& handler(uint16_t port) const { return handlers_[route_[port]]; }

  template <class Device>
  static Device& device_of(const Handler& h) {
    return *static_cast<Device*>(h.device);
  }
  template <class Device>
  static const PortRow<Device>& row_of(const Handler& h) {
    return *static_cast<const PortRow<Device>*>(h.row);
  }

  template <class Device>
  void install_row(Device& device, const PortRow<Device>& row) {
    Handler h;
    h.device = &device;
    h.row = &row;
    if (row.read)
      h.read = [](const Handler& h, uint16_t port) {
        return (device_of<Device>(h).*row_of<Device>(h).read)(port);
      };
    if (row.write)
      h.write = [](const Handler& h, uint16_t port, uint8_t value) {
        (device_of<Device>(h).*row_of<Device>(h).write)(port, value);
      };
    if (row.read_word)
      h.read_word = [](const Handler& h, uint16_t port) {
        return (device_of<Device>(h).*row_of<Device>(h).read_word)(port);
      };
    if (row.write_word)
      h.write_word = [](const Handler& h, uint16_t port, uint16_t value) {
        (device_of<Device>(h).*row_of<Device>(h).write_word)(port, value);
      };
    add(h, row.first, row.last);
  }
  void add(const Handler& h, uint16_t first, uint16_t last);

  // Which handler answers each port; handler 0 is the open bus. A handler
  // runs from its place here while it installs others (a board put in the
  // slot at its first access), so the places never move.
  std::array<uint8_t, 0x10000> route_ = {};
  std::array<Handler, 0x100> handlers_ = {};
  size_t handler_count_ = 1;
};

}  // namespace pc98
