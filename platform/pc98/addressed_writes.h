// A loop of port writes that steps a device's address register, as a
// program's inner loop makes them to a board addressed by X or Y: step i
// writes the word first_address + i to address_port, then element i of
// each data stream to that stream's port, in stream order. count steps
// are (1 + streams) * count accesses, each an access of its own.
//
// Handed over whole (outs_addressed, io.h), the machine can let the
// device take the loop at once where nothing watches the accesses between
// (Machine::out_addressed); the sequence, its time and what the device
// holds afterwards are those of the accesses made one by one.
#pragma once

#include <array>
#include <cstdint>

struct AddressedWrites {
  struct Stream {
    uint16_t port = 0;
    // Step i writes the byte bytes[i], or, where bytes is null, the word
    // words[i].
    const uint8_t* bytes = nullptr;
    const uint16_t* words = nullptr;
  };
  static constexpr int max_streams = 3;

  uint16_t address_port = 0;
  uint16_t first_address = 0;  // a 16-bit register: first_address + i wraps
  uint16_t count = 0;
  uint8_t streams = 0;  // 1 to max_streams
  std::array<Stream, max_streams> data = {};

  uint16_t address(uint32_t step) const { return static_cast<uint16_t>(first_address + step); }
  // Steps from..from+n-1 as a loop of their own.
  AddressedWrites part(uint16_t from, uint16_t n) const {
    AddressedWrites p = *this;
    p.first_address = address(from);
    p.count = n;
    for (int s = 0; s < streams; ++s) {
      if (p.data[s].bytes) p.data[s].bytes += from;
      if (p.data[s].words) p.data[s].words += from;
    }
    return p;
  }
};

// The loop's writes in order: byte(port, value) for a byte, word(port,
// value) for a word.
template <class Byte, class Word>
void each_write(const AddressedWrites& w, Byte byte, Word word) {
  for (uint32_t i = 0; i < w.count; ++i) {
    word(w.address_port, w.address(i));
    for (int s = 0; s < w.streams; ++s) {
      const AddressedWrites::Stream& d = w.data[s];
      if (d.bytes)
        byte(d.port, d.bytes[i]);
      else
        word(d.port, d.words[i]);
    }
  }
}
