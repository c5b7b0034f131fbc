// The ring between the thread that makes rows and the compressor's thread
// that takes them. Each side sleeps only when it cannot go on (the ring is
// full, or empty) and is woken once half the ring is ready for it, so the
// two threads meet every few dozen rows rather than at every row.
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
// The ring: as many rows as fit here, within the bounds below.
constexpr size_t kRingBytes = 2 * 1024 * 1024;
constexpr size_t kFewestRows = 4;
constexpr size_t kMostRows = 64;

}  // namespace

struct RowsAhead::Ring {
  int16_t components = 0;
  int32_t width = 0;
  int32_t height = 0;
  MakeRow make = nullptr;
  void* reader = nullptr;

  std::vector<uint8_t> planes;   // rows_held rows of components planes
  std::vector<RowNotes> notes;   // one a row
  size_t rows_held = 0;

  std::mutex lock;
  std::condition_variable room;   // for the maker
  std::condition_variable ready;  // for the taker
  int32_t made = 0;               // rows made so far
  int32_t taken = 0;              // rows taken so far
  bool ended = false;             // no more rows will be made
  bool stopping = false;
  bool maker_waits = false;
  bool taker_waits = false;
  std::thread maker;

  uint8_t* plane(int32_t row, int c) {
    const size_t slot = static_cast<size_t>(row) % rows_held;
    return planes.data() + (slot * components + c) * static_cast<size_t>(width);
  }
  void make_rows();
};

void RowsAhead::Ring::make_rows() {
  for (int32_t row = 0; row < height; ++row) {
    {
      std::unique_lock<std::mutex> hold(lock);
      maker_waits = true;
      room.wait(hold, [&] { return stopping || row - taken < static_cast<int32_t>(rows_held); });
      maker_waits = false;
      if (stopping) return;
    }
    uint8_t* rows[3] = {plane(row, 0), plane(row, components > 1 ? 1 : 0),
                        plane(row, components > 2 ? 2 : 0)};
    RowNotes& row_notes = notes[static_cast<size_t>(row) % rows_held];
    row_notes.clear();
    bool failed = false;
    try {
      make(reader, rows, row_notes);
    } catch (const RowNotes::Failed&) {
      failed = true;
    }
    bool wake;
    {
      std::lock_guard<std::mutex> hold(lock);
      made = row + 1;
      ended = failed || made == height;
      wake = taker_waits && (ended || made - taken >= static_cast<int32_t>(rows_held / 2));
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

void RowsAhead::start(int16_t components, int32_t width, int32_t height, MakeRow make,
                      void* reader) {
  stop();
  ring_ = std::make_unique<Ring>();
  Ring& r = *ring_;
  r.components = components;
  r.width = width;
  r.height = height;
  r.make = make;
  r.reader = reader;
  const size_t row_bytes = static_cast<size_t>(components) * static_cast<size_t>(width);
  r.rows_held = std::clamp(kRingBytes / std::max<size_t>(row_bytes, 1), kFewestRows, kMostRows);
  r.planes.resize(r.rows_held * row_bytes);
  r.notes.resize(r.rows_held);
  r.maker = std::thread([&r] { r.make_rows(); });
}

void RowsAhead::take(RowBuffers rows, ErrorReporter& reporter) {
  Ring& r = *ring_;
  const int32_t row = r.taken;
  {
    std::unique_lock<std::mutex> hold(r.lock);
    r.taker_waits = true;
    r.ready.wait(hold, [&] { return r.made > row; });
    r.taker_waits = false;
  }
  r.notes[static_cast<size_t>(row) % r.rows_held].say(reporter);
  for (int c = 0; c < r.components; ++c)
    std::memcpy(rows[c], r.plane(row, c), static_cast<size_t>(r.width));
  bool wake;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.taken = row + 1;
    wake = r.maker_waits && r.made - r.taken <= static_cast<int32_t>(r.rows_held / 2);
  }
  if (wake) r.room.notify_one();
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
