/*
 * Serves reads of any size from one 64 KB block, refilled only when next_ reaches end_.
 */
#include "encoder/readers/block_input.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t block_size = 64 * 1024;

}  // namespace

void BlockInput::start(std::FILE* in) {
  in_ = in;
  next_ = end_ = nullptr;
}

bool BlockInput::fill() {
  if (block_.empty()) block_.resize(block_size);
  const size_t got = std::fread(block_.data(), 1, block_.size(), in_);
  next_ = block_.data();
  end_ = next_ + got;
  return got > 0;
}

// With 10 bytes left in the block, a request for 16 copies 10, refills, then copies 6. On false,
// bytes already copied stay consumed.
bool BlockInput::read(uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (next_ == end_ && !fill()) return false;
    const size_t n = std::min(count, static_cast<size_t>(end_ - next_));
    std::memcpy(bytes, next_, n);
    next_ += n;
    bytes += n;
    count -= n;
  }
  return true;
}

void BlockInput::release() {
  block_ = {};
  next_ = end_ = nullptr;
}
