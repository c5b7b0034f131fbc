// The input file as a stream of bytes read ahead in large blocks, for the
// readers that take it a few bytes at a time (run-length Targa packets, GIF
// blocks). A file that ends early is no error until a byte past its end is
// wanted, so a reader fails exactly where a byte-by-byte one would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class BlockInput {
 public:
  // Reads from in from its current position on; nothing is read yet.
  void start(std::FILE* in);

  // The next byte, or -1 at the end of the file.
  int byte() {
    if (next_ == end_ && !fill()) return -1;
    return *next_++;
  }

  // count bytes into bytes; false when the file ends first.
  bool read(uint8_t* bytes, size_t count);

  // At least count bytes (at most the block size) in a row at data(), or
  // false when the file ends first; 16 more bytes past them may be read,
  // whatever they hold. take() moves past them.
  bool ensure(size_t count) {
    return static_cast<size_t>(end_ - next_) >= count || refill(count);
  }
  const uint8_t* data() const { return next_; }
  size_t available() const { return static_cast<size_t>(end_ - next_); }
  void take(size_t count) { next_ += count; }

  // Bytes taken since start(): byte() and read() count too.
  uint64_t taken() const { return before_ + static_cast<uint64_t>(next_ - base_); }

  void release();

 private:
  bool fill();
  bool refill(size_t count);

  std::FILE* in_ = nullptr;
  std::vector<uint8_t> block_;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  const uint8_t* base_ = nullptr;  // where next_ stood after the last fill
  uint64_t before_ = 0;            // bytes taken before base_
};
