// The machine's I/O bus: one table, port -> the handlers of the device
// that answers it.
//
// A device declares its ports at the top of its file as a map, one row a
// port (or a range of ports) with its read and write handlers, and installs
// the map here. A handler left out, or a port no device answers, reads FFh
// and drops what is written, as the open bus does; the machine traces every
// access whoever answers it. A word access goes to the row's word handler
// where it has one; else it is two byte accesses, the low byte at the port
// and the high byte at the port + 1, as for an 8-bit card. A run of byte
// writes to one port goes to the row's run handler where it has one; else
// each byte is a write of its own.
//
// The map is constexpr, and installing it makes one small function per
// handler that calls the device's member directly: an access costs the
// table lookup and that one call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace pc98 {

template <class Device>
struct PortRow {
  uint16_t first, last;
  uint8_t (Device::*read)(uint16_t port) = nullptr;
  void (Device::*write)(uint16_t port, uint8_t value) = nullptr;
  uint16_t (Device::*read_word)(uint16_t port) = nullptr;
  void (Device::*write_word)(uint16_t port, uint16_t value) = nullptr;
  // bytes[0], bytes[1]... written to the port in turn, as count writes
  // would write them.
  void (Device::*write_run)(uint16_t port, const uint8_t* bytes, size_t count) = nullptr;
};

class Bus {
 public:
  Bus() = default;

  uint8_t read(uint16_t port) {
    const Handler& h = handler(port);
    return h.read(h.device, port);
  }
  void write(uint16_t port, uint8_t value) {
    const Handler& h = handler(port);
    h.write(h.device, port, value);
  }
  uint16_t read_word(uint16_t port) {
    const Handler& h = handler(port);
    if (h.read_word) return h.read_word(h.device, port);
    const uint8_t low = read(port);
    return static_cast<uint16_t>(low | read(static_cast<uint16_t>(port + 1)) << 8);
  }
  void write_word(uint16_t port, uint16_t value) {
    const Handler& h = handler(port);
    if (h.write_word) {
      h.write_word(h.device, port, value);
      return;
    }
    write(port, value & 0xFF);
    write(static_cast<uint16_t>(port + 1), value >> 8);
  }
  void write_run(uint16_t port, const uint8_t* bytes, size_t count) {
    const Handler& h = handler(port);
    if (h.write_run) {
      h.write_run(h.device, port, bytes, count);
      return;
    }
    // One write at a time, each looked up anew: a write may put another
    // device on the port (the board slot's first access).
    for (size_t i = 0; i < count; ++i) write(port, bytes[i]);
  }

  // The rows of map answer their ports from now on, for device.
  template <const auto& map, class Device>
  void install(Device& device) {
    [&]<size_t... row>(std::index_sequence<row...>) {
      (install_row<map, row>(device), ...);
    }(std::make_index_sequence<std::size(map)>());
  }
  // Ports first..last answer nobody again.
  void remove(uint16_t first, uint16_t last) {
    for (uint32_t port = first; port <= last; ++port) route_[port] = 0;
  }

 private:
  static constexpr uint8_t open_bus = 0xFF;

  static uint8_t read_open_bus(void*, uint16_t) { return open_bus; }
  static void write_open_bus(void*, uint16_t, uint8_t) {}

  // A row of a device's map with the device it belongs to. Every port has
  // its byte handlers, the open bus's where the row gives none.
  struct Handler {
    void* device = nullptr;
    uint8_t (*read)(void*, uint16_t) = read_open_bus;
    void (*write)(void*, uint16_t, uint8_t) = write_open_bus;
    uint16_t (*read_word)(void*, uint16_t) = nullptr;
    void (*write_word)(void*, uint16_t, uint16_t) = nullptr;
    void (*write_run)(void*, uint16_t, const uint8_t*, size_t) = nullptr;
  };

  const Handler& handler(uint16_t port) const { return handlers_[route_[port]]; }

  // Whether a row has the handler (a parameter, so that the compiler does
  // not take the test of a named member for a mistake).
  template <class Member>
  static constexpr bool present(Member member) {
    return member != nullptr;
  }

  template <const auto& map, size_t row, class Device>
  void install_row(Device& device) {
    constexpr const PortRow<Device>& r = map[row];
    Handler h;
    h.device = &device;
    if constexpr (present(r.read))
      h.read = [](void* d, uint16_t port) { return (static_cast<Device*>(d)->*map[row].read)(port); };
    if constexpr (present(r.write))
      h.write = [](void* d, uint16_t port, uint8_t value) {
        (static_cast<Device*>(d)->*map[row].write)(port, value);
      };
    if constexpr (present(r.read_word))
      h.read_word = [](void* d, uint16_t port) {
        return (static_cast<Device*>(d)->*map[row].read_word)(port);
      };
    if constexpr (present(r.write_word))
      h.write_word = [](void* d, uint16_t port, uint16_t value) {
        (static_cast<Device*>(d)->*map[row].write_word)(port, value);
      };
    if constexpr (present(r.write_run))
      h.write_run = [](void* d, uint16_t port, const uint8_t* bytes, size_t count) {
        (static_cast<Device*>(d)->*map[row].write_run)(port, bytes, count);
      };
    add(h, r.first, r.last);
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
