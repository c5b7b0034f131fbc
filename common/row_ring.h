// Rows handed from one thread to another, in order, through a ring of
// rows: the giver fills the room of the next row and gives it; the taker
// takes the rows in turn, each staying whole until the taker's next take.
// Each side waits only when it cannot go on (the ring is full, or empty)
// and is woken once a good part of the ring is ready for it (half the
// ring's room for the giver, a few dozen rows for the taker), so the two
// threads meet every few dozen rows rather than at every row.
//
// Used by the readers that decode rows ahead of their caller
// (readers/rows_ahead.h) and by the GIF writer, whose compressor runs
// behind the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/work_threads.h"

class RowRing {
 public:
  // Rows of row_bytes, as many as ring_bytes hold (within bounds); each
  // row starts 16 bytes after the one before at the least, with 16 bytes
  // of room after it.
  void open(size_t row_bytes, size_t ring_bytes);
  // Rows in the ring: row r of the stream lies in slot r % rows_held().
  size_t rows_held() const { return rows_held_; }

  // The giver's side. Room for the next row, once the taker has made room;
  // nullptr once the ring is stopped.
  uint8_t* room();
  // The row in the room is given; with last, it is the last one.
  void give(bool last);

  // The taker's side. The next row given, once it is there (the row taken
  // before is given back); nullptr after the last row, or once the ring is
  // stopped.
  const uint8_t* take();

  // Either side: ends the stream at once; the other side's room() or
  // take() returns nullptr from then on.
  void stop();

 private:
  uint8_t* row(int64_t r) { return rows_.get() + static_cast<size_t>(r) % rows_held_ * stride_; }

  // Not cleared: every row is written whole before it is given, and its
  // pages are touched first by the giver, not all at once by open().
  std::unique_ptr<uint8_t[]> rows_;
  size_t stride_ = 0;
  size_t rows_held_ = 0;
  int64_t rows_to_wake_ = 0;  // what wakes a waiting taker

  WorkLock lock_;
  WorkSignal room_ready_;
  WorkSignal row_ready_;
  int64_t given_ = 0;     // rows given so far
  int64_t released_ = 0;  // rows the taker is done with
  int64_t next_ = 0;      // the row the taker takes next (the taker's own)
  bool ended_ = false;    // the last row has been given
  bool stopped_ = false;
  bool giver_waits_ = false;
  bool taker_waits_ = false;
};
