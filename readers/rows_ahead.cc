// The maker's thread around a RowRing, with one RowNotes a row of the ring.
#include "readers/rows_ahead.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "common/row_ring.h"
#include "common/work_threads.h"

void RowNotes::warn(int16_t level, const char* text) {
  if (count_ < kMostWarnings) warnings_[count_++] = {level, text};
}

void RowNotes::fail(const char* text) {
  // The text is copied, cut to 511 characters; strncpy writes no terminator when it cuts, so the
  // next line does.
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
constexpr size_t kRingBytes = 2 * 1024 * 1024;

}  // namespace

struct RowsAhead::Ring {
  int32_t height = 0;
  MakeRow make = nullptr;
  void* reader = nullptr;
  RowRing rows;
  std::vector<RowNotes> notes;  // row r's in notes[r % rows_held]
  int32_t taken = 0;            // the taker's count
  std::unique_ptr<WorkThread> maker;

  // Row r's notes share its place in the ring: with 8 rows held, row 10 uses notes[2].
  RowNotes& notes_of(int32_t r) { return notes[static_cast<size_t>(r) % rows.rows_held()]; }
  void make_rows();
};

void RowsAhead::Ring::make_rows() {
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* room = rows.room();
    if (room == nullptr) return;
    RowNotes& row_notes = notes_of(r);
    // The slot still has the notes of the row that used it before, so it is cleared once room()
    // has granted the row.
    row_notes.clear();
    bool failed = false;
    try {
      make(reader, room, row_notes);
    } catch (const RowNotes::Failed&) {
      failed = true;
    }
    // A failed row is given too, as the last one, so that the taker reaches it and says its
    // failure.
    rows.give(failed || r + 1 == height);
    if (failed) return;
  }
}

bool RowsAhead::worth_it(std::FILE* input, int32_t width, int32_t height) {
  // The product is taken in 64 bits so that large sizes cannot overflow; 1024 x 512 is just large
  // enough.
  if (int64_t{width} * height < kLeastPixels || work_thread_count(2) < 2) return false;
  struct stat st;
  const int fd = fileno(input);
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

RowsAhead::RowsAhead() = default;

RowsAhead::~RowsAhead() { stop(); }

bool RowsAhead::start(size_t row_bytes, int32_t height, MakeRow make, void* reader) {
  stop();
  ring_ = std::make_unique<Ring>();
  Ring& r = *ring_;
  r.height = height;
  r.make = make;
  r.reader = reader;
  r.rows.open(row_bytes, kRingBytes);
  // Sized after open, which settles rows_held, and before the thread starts using the notes.
  r.notes.resize(r.rows.rows_held());
  r.maker = std::make_unique<WorkThread>([&r] { r.make_rows(); });
  if (!r.maker->started()) {
    ring_.reset();
    return false;
  }
  stop_at_exit([](void* self) { static_cast<RowsAhead*>(self)->stop(); }, this);
  return true;
}

const uint8_t* RowsAhead::take(ErrorReporter& reporter) {
  Ring& r = *ring_;
  const uint8_t* row = r.rows.take();
  // The notes are read after the ring's take, since the maker completes them before its give.
  r.notes_of(r.taken++).say(reporter);
  return row;
}

void RowsAhead::stop() {
  if (!ring_) return;
  // The ring is stopped before the join, as a null room() is what lets the maker leave early; the
  // ring is freed last because the thread works in it.
  ring_->rows.stop();
  ring_->maker.reset();  // joins it
  ring_.reset();
  no_stop_at_exit(this);
}
