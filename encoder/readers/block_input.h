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

  void release();

 private:
  bool fill();

  std::FILE* in_ = nullptr;
  std::vector<uint8_t> block_;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
};
