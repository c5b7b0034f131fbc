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
// each byte is a write of its own. A loop of writes stepping an address
// register (addressed_writes.h) goes to the address port's row's handler
// where it has one, all the loop's ports answer to that row's device and
// the device takes the loop's shape; else each write is one of its own.
//
// The map is constexpr, and installing it makes one small function per
// handler that calls the device's member directly: an access costs the
// table lookups and that one call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/pc98/addressed_writes.h"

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
  // The whole loop, as its writes one by one would leave the device; false,
  // with nothing changed, for a loop of a shape the device does not take.
  bool (Device::*write_addressed)(const AddressedWrites& writes) = nullptr;
};

class Bus {
 public:
  Bus() = default;

  uint8_t read(uint16_t port) {
    const uint8_t h = route_[port];
    return read_[h](device_[h], port);
  }
  void write(uint16_t port, uint8_t value) {
    const uint8_t h = route_[port];
    write_[h](device_[h], port, value);
  }
  uint16_t read_word(uint16_t port) {
    const uint8_t h = route_[port];
    if (read_word_[h]) return read_word_[h](device_[h], port);
    const uint8_t low = read(port);
    return static_cast<uint16_t>(low | read(static_cast<uint16_t>(port + 1)) << 8);
  }
  void write_word(uint16_t port, uint16_t value) {
    const uint8_t h = route_[port];
    if (write_word_[h]) {
      write_word_[h](device_[h], port, value);
      return;
    }
    write(port, value & 0xFF);
    write(static_cast<uint16_t>(port + 1), value >> 8);
  }
  void write_run(uint16_t port, const uint8_t* bytes, size_t count) {
    const uint8_t h = route_[port];
    if (write_run_[h]) {
      write_run_[h](device_[h], port, bytes, count);
      return;
    }
    // One write at a time, each looked up anew: a write may put another
    // device on the port (the board slot's first access).
    for (size_t i = 0; i < count; ++i) write(port, bytes[i]);
  }
  void write_addressed(const AddressedWrites& w) {
    const uint8_t h = route_[w.address_port];
    if (write_addressed_[h] && answers_all(h, w) && write_addressed_[h](device_[h], w)) return;
    each_write(
        w, [this](uint16_t port, uint8_t value) { write(port, value); },
        [this](uint16_t port, uint16_t value) { write_word(port, value); });
  }

  // The rows of map, a device's constexpr map of that many rows, answer
  // their ports from now on, for device.
  template <const auto* map, size_t rows, class Device>
  void install(Device& device) {
    [&]<size_t... row>(std::index_sequence<row...>) {
      (install_row<map, row>(device), ...);
    }(std::make_index_sequence<rows>());
  }
  // Ports first..last answer nobody again.
  void remove(uint16_t first, uint16_t last) {
    for (uint32_t port = first; port <= last; ++port) route_[port] = 0;
  }

 private:
  static constexpr uint8_t open_bus = 0xFF;
  static constexpr size_t handler_slots = 0x100;  // the route holds a byte

  using Read = uint8_t (*)(void*, uint16_t);
  using Write = void (*)(void*, uint16_t, uint8_t);
  using ReadWord = uint16_t (*)(void*, uint16_t);
  using WriteWord = void (*)(void*, uint16_t, uint16_t);
  using WriteRun = void (*)(void*, uint16_t, const uint8_t*, size_t);
  using WriteAddressed = bool (*)(void*, const AddressedWrites&);

  static uint8_t read_open_bus(void*, uint16_t) { return open_bus; }
  static void write_open_bus(void*, uint16_t, uint8_t) {}

  // Whether a row has the handler (a parameter, so that the compiler does
  // not take the test of a named member for a mistake). A plain test, not
  // a constexpr one: under the sanitizers GCC does not take a comparison
  // of member pointers as a constant; the optimiser folds it all the same.
  template <class Member>
  static bool present(Member member) {
    return member != nullptr;
  }

  template <const auto* map, size_t row, class Device>
  void install_row(Device& device) {
    const PortRow<Device>& r = map[row];
    const size_t h = add(r.first, r.last);
    device_[h] = &device;
    if (present(r.read))
      read_[h] = [](void* d, uint16_t port) {
        return (static_cast<Device*>(d)->*map[row].read)(port);
      };
    if (present(r.write))
      write_[h] = [](void* d, uint16_t port, uint8_t value) {
        (static_cast<Device*>(d)->*map[row].write)(port, value);
      };
    if (present(r.read_word))
      read_word_[h] = [](void* d, uint16_t port) {
        return (static_cast<Device*>(d)->*map[row].read_word)(port);
      };
    if (present(r.write_word))
      write_word_[h] = [](void* d, uint16_t port, uint16_t value) {
        (static_cast<Device*>(d)->*map[row].write_word)(port, value);
      };
    if (present(r.write_run))
      write_run_[h] = [](void* d, uint16_t port, const uint8_t* bytes, size_t count) {
        (static_cast<Device*>(d)->*map[row].write_run)(port, bytes, count);
      };
    if (present(r.write_addressed))
      write_addressed_[h] = [](void* d, const AddressedWrites& writes) {
        return (static_cast<Device*>(d)->*map[row].write_addressed)(writes);
      };
  }
  // Whether slot h's device answers every data port of w.
  bool answers_all(uint8_t h, const AddressedWrites& w) const {
    for (int s = 0; s < w.streams; ++s)
      if (device_[route_[w.data[s].port]] != device_[h]) return false;
    return true;
  }
  // A new handler slot, the open bus's until the row's handlers are set,
  // now answering ports first..last.
  size_t add(uint16_t first, uint16_t last);

  // Which handler slot answers each port, and the slots' devices and
  // handlers side by side; slot 0 is the open bus. Every slot has its byte
  // handlers, the open bus's where the row gives none. A handler runs from
  // its slot while it installs others (a board put in the slot at its
  // first access), so the slots never move.
  std::array<uint8_t, 0x10000> route_ = {};
  std::array<void*, handler_slots> device_ = {};
  std::array<Read, handler_slots> read_ = filled<Read>(read_open_bus);
  std::array<Write, handler_slots> write_ = filled<Write>(write_open_bus);
  std::array<ReadWord, handler_slots> read_word_ = {};
  std::array<WriteWord, handler_slots> write_word_ = {};
  std::array<WriteRun, handler_slots> write_run_ = {};
  std::array<WriteAddressed, handler_slots> write_addressed_ = {};
  size_t handler_count_ = 1;

  template <class Function>
  static constexpr std::array<Function, handler_slots> filled(Function f) {
    std::array<Function, handler_slots> a{};
    a.fill(f);
    return a;
  }
};

}  // namespace pc98
