// The ring between the thread that makes rows and the compressor's thread
// that takes them. Each side sleeps only when it cannot go on (the ring is
// full, or empty) and is woken once a good part of the ring is ready for
// it (half the ring's room for the maker, a few dozen rows for the taker),
// so the two threads meet every few dozen rows rather than at every row.
#include "encoder/readers/rows_ahead.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/worker_threads.h"

void RowNotes::warn(int16_t level, const char* text) {
  if (count_ < kMostWarnings) warnings_[count_++] = {level, text};
}

void RowNotes::fail(const char* text) {
  std::strncpy(failure_, text, sizeof failure_ - 1);
  failure_[sizeof failure_ - 1] = '\0';
  failed_ = true;
  throw Failed{};
}

void RowNotes::clear() {
  count_ = 0;
  failed_ = false;
  failure_[0] = '\0';
}

void RowNotes::say(ErrorReporter& reporter) const {
  for (int i = 0; i < count_; ++i) reporter.trace_at(warnings_[i].level, warnings_[i].text);
  if (failed_) reporter.fail(failure_);
}

namespace {

// Below this many pixels a picture is over before a thread would pay.
constexpr int64_t kLeastPixels = 512 * 1024;
// The ring: as many rows as fit here, within the bounds below. The more
// rows, the less either side waits when the other is slow for a while.
constexpr size_t kRingBytes = 4 * 1024 * 1024;
constexpr size_t kFewestRows = 4;
constexpr size_t kMostRows = 512;
// What wakes a waiting taker: enough rows for a few groups of the
// compressor's.
constexpr size_t kRowsToWake = 48;

}  // namespace

struct RowsAhead::Ring {
  size_t stride = 0;  // from one row to the next
  int32_t height = 0;
  MakeRow make = nullptr;
  void* reader = nullptr;

  std::vector<uint8_t> rows;    // rows_held rows
  std::vector<RowNotes> notes;  // one a row
  size_t rows_held = 0;
  int32_t rows_to_wake = 0;  // the taker

  std::mutex lock;
  std::condition_variable room;   // for the maker
  std::condition_variable ready;  // for the taker
  int32_t made = 0;               // rows made so far
  int32_t released = 0;           // rows the taker is done with
  int32_t next = 0;               // the row the taker takes next
  bool stopping = false;
  bool maker_waits = false;
  bool taker_waits = false;
  std::thread maker;

  uint8_t* row(int32_t r) { return rows.data() + static_cast<size_t>(r) % rows_held * stride; }
  void make_rows();
};

void RowsAhead::Ring::make_rows() {
  for (int32_t r = 0; r < height; ++r) {
    {
      std::unique_lock<std::mutex> hold(lock);
      maker_waits = true;
      room.wait(hold,
                [&] { return stopping || r - released < static_cast<int32_t>(rows_held); });
      maker_waits = false;
      if (stopping) return;
    }
    RowNotes& row_notes = notes[static_cast<size_t>(r) % rows_held];
    row_notes.clear();
    bool failed = false;
    try {
      make(reader, row(r), row_notes);
    } catch (const RowNotes::Failed&) {
      failed = true;
    }
    bool wake;
    {
      std::lock_guard<std::mutex> hold(lock);
      made = r + 1;
      const bool ended = failed || made == height;
      wake = taker_waits && (ended || made - released >= rows_to_wake);
    }
    if (wake) ready.notify_one();
    if (failed) return;
  }
}

bool RowsAhead::worth_it(std::FILE* input, int32_t width, int32_t height) {
  if (int64_t{width} * height < kLeastPixels || worker_thread_count() < 2) return false;
  struct stat st;
  const int fd = fileno(input);
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

RowsAhead::RowsAhead() = default;

RowsAhead::~RowsAhead() { stop(); }

void RowsAhead::start(size_t row_bytes, int32_t height, MakeRow make, void* reader) {
  stop();
  ring_ = std::make_unique<Ring>();
  Ring& r = *ring_;
  r.stride = (row_bytes + 16 + 15) / 16 * 16;
  r.height = height;
  r.make = make;
  r.reader = reader;
  r.rows_held = std::clamp(kRingBytes / r.stride, kFewestRows, kMostRows);
  r.rows_to_wake = static_cast<int32_t>(std::min(kRowsToWake, r.rows_held / 2));
  r.rows.resize(r.rows_held * r.stride);
  r.notes.resize(r.rows_held);
  r.maker = std::thread([&r] { r.make_rows(); });
}

// The row taken before is given back first: it stays whole until now.
const uint8_t* RowsAhead::take(ErrorReporter& reporter) {
  Ring& r = *ring_;
  const int32_t row = r.next++;
  bool wake;
  {
    std::unique_lock<std::mutex> hold(r.lock);
    r.released = row;
    wake = r.maker_waits && r.made - r.released <= static_cast<int32_t>(r.rows_held / 2);
    if (r.made <= row) {
      if (wake) r.room.notify_one();
      wake = false;
      r.taker_waits = true;
      r.ready.wait(hold, [&] { return r.made > row; });
      r.taker_waits = false;
    }
  }
  if (wake) r.room.notify_one();
  r.notes[static_cast<size_t>(row) % r.rows_held].say(reporter);
  return r.row(row);
}

void RowsAhead::stop() {
  if (!ring_) return;
  {
    std::lock_guard<std::mutex> hold(ring_->lock);
    ring_->stopping = true;
  }
  ring_->room.notify_one();
  if (ring_->maker.joinable()) ring_->maker.join();
  ring_.reset();
}
