// Run-length Targa packets: a packet header with bit 7 set repeats the
// pixel after it (header & 0x7F) more times; one without reads that many
// more pixels after it one by one. A packet may run on from one stored row
// into the next. Shared by the Targa reader, which unpacks rows, and the
// index of a bottom-up file, which walks through them to find where each
// row begins.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace targa {

// Where a row's run-length packets stand: a packet may run on from the row
// before.
struct PacketState {
  int16_t repeat_left;   // more copies of pixel to come
  int16_t literal_left;  // more pixels to read one by one
  uint8_t pixel[4];      // the pixel of the last repeat packet
};

// Bytes of a row already in memory, as the packet decoder takes them.
struct ByteSpan {
  const uint8_t* next;
  const uint8_t* end;
  bool ensure(size_t count) const { return available() >= count; }
  size_t available() const { return static_cast<size_t>(end - next); }
  const uint8_t* data() const { return next; }
  void take(size_t count) { next += count; }
};

// The most bytes one packet can take: its header and 128 pixels of 4 bytes.
constexpr size_t kLongestPacket = 1 + 128 * 4;

// A packet's pixels, and its bytes (the step to the next header), from
// its header alone, with no branch for the processor to guess.
inline int32_t packet_pixels(uint32_t header) { return static_cast<int32_t>(header & 0x7F) + 1; }
inline size_t packet_bytes(uint32_t header, size_t pixel_bytes) {
  const size_t literal_mask = size_t{0} - ((header >> 7) ^ 1);
  return 1 + pixel_bytes + ((static_cast<size_t>(header & 0x7F) * pixel_bytes) & literal_mask);
}

// Whole packets from p (which has kLongestPacket bytes after it while p
// is at most last) into row from pixel x on, as far as each ends inside
// the row and starts 48 bytes or more before its end: p moved past them,
// and the pixel reached returned. Where the processor has no byte
// shuffles nothing is unpacked and x is returned.
int32_t unpack_whole_packets(int pixel_bytes, const uint8_t*& p, const uint8_t* last, uint8_t* row,
                             int32_t x, int32_t width);

// count bytes from from to to, short runs in 16-byte pieces (a call of
// memcpy would cost more than the copy); up to 15 bytes more are read and
// written.
inline void copy_bytes(uint8_t* to, const uint8_t* from, size_t count) {
  if (count > 64) {
    std::memcpy(to, from, count);
    return;
  }
  for (size_t i = 0; i < count; i += 16) std::memcpy(to + i, from + i, 16);
}

// The pixel at from, n times at to (with kWrite; else nothing is written).
// Pixels of 2 to 4 bytes are copied 4 bytes at a time: from and to have
// room for it.
template <bool kWrite>
void repeat_pixel(uint8_t* to, const uint8_t* from, int pixel_bytes, int32_t n) {
  if constexpr (kWrite) {
    if (pixel_bytes == 1) {
      std::memset(to, *from, static_cast<size_t>(n));
    } else {
      uint8_t pixel[4];
      std::memcpy(pixel, from, 4);
      for (int32_t i = 0; i < n; ++i, to += pixel_bytes) std::memcpy(to, pixel, 4);
    }
  }
}

// One row of width pixels from run-length packets, into row (with kWrite;
// without, the packets are only walked through, as the index of a
// bottom-up file needs). A packet header with bit 7 set repeats the pixel
// after it (header & 0x7F) more times; one without reads that many more
// pixels after it one by one. A packet may run on into the next row: what
// is left of it stays in state. False when in runs out first. row has room
// for 16 bytes more than its pixels, and in for 16 past what it holds.
template <bool kWrite, typename Source>
bool unpack_row(PacketState& state, Source& in, int pixel_bytes, uint8_t* row, int32_t width) {
  const size_t pb = static_cast<size_t>(pixel_bytes);
  int32_t x = 0;
  if (state.repeat_left > 0) {
    x = std::min<int32_t>(state.repeat_left, width);
    state.repeat_left = static_cast<int16_t>(state.repeat_left - x);
    repeat_pixel<kWrite>(row, state.pixel, pixel_bytes, x);
  } else if (state.literal_left > 0) {
    x = std::min<int32_t>(state.literal_left, width);
    state.literal_left = static_cast<int16_t>(state.literal_left - x);
    if (!in.ensure(x * pb)) return false;
    if constexpr (kWrite) std::memcpy(row, in.data(), x * pb);
    in.take(x * pb);
  }
  while (x < width) {
    if (in.ensure(kLongestPacket)) {
      // Whole packets in memory: no checks until near their end.
      const uint8_t* p = in.data();
      const uint8_t* const last = p + in.available() - kLongestPacket;
      int32_t count = 0, n = 0;
      bool repeat = false;
      if constexpr (!kWrite) {
        // Only the packets' lengths matter. The packet that ends the row is
        // left to the loop below.
        while (p <= last) {
          const int32_t c = packet_pixels(*p);
          if (c >= width - x) break;
          p += packet_bytes(*p, pb);
          x += c;
        }
      }
      if constexpr (kWrite) x = unpack_whole_packets(pixel_bytes, p, last, row, x, width);
      while (x < width && p <= last) {
        const uint8_t header = *p++;
        count = (header & 0x7F) + 1;
        n = std::min(count, width - x);
        repeat = (header & 0x80) != 0;
        if (repeat) {
          repeat_pixel<kWrite>(row + x * pb, p, pixel_bytes, n);
          p += pb;
        } else {
          if constexpr (kWrite) copy_bytes(row + x * pb, p, n * pb);
          p += n * pb;
        }
        x += n;
      }
      if (count > n) {  // the last packet runs on into the next row
        if (repeat) {
          std::memcpy(state.pixel, p - pb, pb);
          state.repeat_left = static_cast<int16_t>(count - n);
        } else {
          state.literal_left = static_cast<int16_t>(count - n);
        }
      }
      in.take(static_cast<size_t>(p - in.data()));
      continue;
    }
    // Near the end of the data: one packet, each part checked.
    if (!in.ensure(1)) return false;
    const uint8_t header = *in.data();
    in.take(1);
    const int32_t count = (header & 0x7F) + 1;
    const int32_t n = std::min(count, width - x);
    if (header & 0x80) {
      if (!in.ensure(pb)) return false;
      std::memcpy(state.pixel, in.data(), 4);
      in.take(pb);
      state.repeat_left = static_cast<int16_t>(count - n);
      repeat_pixel<kWrite>(row + x * pb, state.pixel, pixel_bytes, n);
    } else {
      if (!in.ensure(n * pb)) return false;
      if constexpr (kWrite) std::memcpy(row + x * pb, in.data(), n * pb);
      in.take(n * pb);
      state.literal_left = static_cast<int16_t>(count - n);
    }
    x += n;
  }
  return true;
}

}  // namespace targa
