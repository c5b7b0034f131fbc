#include "common/row_ring.h"

#include <algorithm>
#include <mutex>

namespace {

// The more rows, the less either side waits when the other is held up for
// a while (on a shared machine, for milliseconds at a time).
constexpr size_t kFewestRows = 4;
constexpr size_t kMostRows = 2048;
// Enough rows for a few groups of the compressor's (16 rows each).
constexpr int64_t kRowsToWake = 48;

}  // namespace

void RowRing::open(size_t row_bytes, size_t ring_bytes) {
  stride_ = (row_bytes + 16 + 15) / 16 * 16;
  rows_held_ = std::clamp(ring_bytes / stride_, kFewestRows, kMostRows);
  rows_to_wake_ = std::min<int64_t>(kRowsToWake, static_cast<int64_t>(rows_held_ / 2));
  rows_.reset(new uint8_t[rows_held_ * stride_]);
  given_ = released_ = next_ = 0;
  ended_ = stopped_ = giver_waits_ = taker_waits_ = false;
}

uint8_t* RowRing::room() {
  std::lock_guard<WorkLock> hold(lock_);
  const auto held = static_cast<int64_t>(rows_held_);
  if (!stopped_ && given_ - released_ >= held) {
    giver_waits_ = true;
    room_ready_.wait(lock_, [&] { return stopped_ || given_ - released_ < held; });
    giver_waits_ = false;
  }
  return stopped_ ? nullptr : row(given_);
}

void RowRing::give(bool last) {
  bool wake;
  {
    std::lock_guard<WorkLock> hold(lock_);
    ++given_;
    ended_ = last;
    wake = taker_waits_ && (last || given_ - released_ >= rows_to_wake_);
  }
  if (wake) row_ready_.notify_one();
}

const uint8_t* RowRing::take() {
  const int64_t r = next_;
  std::lock_guard<WorkLock> hold(lock_);
  released_ = r;
  if (giver_waits_ && given_ - released_ <= static_cast<int64_t>(rows_held_ / 2))
    room_ready_.notify_one();
  if (!stopped_ && given_ <= r && !ended_) {
    taker_waits_ = true;
    row_ready_.wait(lock_, [&] { return stopped_ || given_ > r || ended_; });
    taker_waits_ = false;
  }
  if (stopped_ || given_ <= r) return nullptr;
  ++next_;
  return row(r);
}

void RowRing::stop() {
  {
    std::lock_guard<WorkLock> hold(lock_);
    stopped_ = true;
  }
  room_ready_.notify_all();
  row_ready_.notify_all();
}
