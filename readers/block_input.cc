#include "readers/block_input.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t block_size = 64 * 1024;
// Addressable bytes past the block, so that a reader may copy up to 16
// bytes more than it wants in one go.
constexpr size_t slack = 16;

}  // namespace

void BlockInput::start(std::FILE* in) {
  in_ = in;
  next_ = end_ = base_ = nullptr;
  before_ = 0;
}

bool BlockInput::fill() {
  before_ = taken();
  if (block_.empty()) block_.resize(block_size + slack);
  const size_t got = std::fread(block_.data(), 1, block_size, in_);
  next_ = base_ = block_.data();
  end_ = next_ + got;
  return got > 0;
}

// Keeps the bytes not yet taken, moved to the front, and reads on after
// them.
bool BlockInput::refill(size_t count) {
  before_ = taken();
  const size_t kept = static_cast<size_t>(end_ - next_);
  if (block_.empty()) block_.resize(block_size + slack);
  if (kept > 0) std::memmove(block_.data(), next_, kept);
  size_t held = kept;
  while (held < count) {
    const size_t got = std::fread(block_.data() + held, 1, block_size - held, in_);
    if (got == 0) break;
    held += got;
  }
  next_ = base_ = block_.data();
  end_ = next_ + held;
  return held >= count;
}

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
  next_ = end_ = base_ = nullptr;
  before_ = 0;
}
