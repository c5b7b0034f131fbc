// A reader's rows decoded ahead, on a thread of their own, while the
// program works on the rows before them (pxc's compression, pxv's output):
// for the readers whose rows take decoding (GIF's LZW codes, MAG's flags
// and copies, a bottom-up run-length Targa file), so that the decoding
// runs beside the rest of the run. A row here is the reader's own form of
// it (colour indexes, a stored Targa row), which the reading thread then
// turns into the planes it takes. The rows are made in order, into a ring
// of rows. What making a row says (a warning, the failure that ends the
// rows) is kept with that row and said on the reading thread when it takes
// the row, so a run prints, fails and ends exactly as it does when each
// row is made as it is asked for.
//
// Only for input from a regular file: a read from one never waits on
// another process, so the thread always comes to its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/error_reporter.h"
#include "readers/core/read_context.h"

// What making one row says.
class RowNotes {
 public:
  // Thrown by fail, to end the making of rows; RowsAhead catches it.
  struct Failed {};

  // A warning at level (as ErrorReporter::trace_at); text is a constant
  // message without placeholders.
  void warn(int16_t level, const char* text);
  // The failure that ends the rows: text (a message without placeholders)
  // is kept, and Failed thrown.
  [[noreturn]] void fail(const char* text);

  // Says the warnings through reporter, then the failure, which ends the
  // run there.
  void say(ErrorReporter& reporter) const;
  void clear();

 private:
  static constexpr int kMostWarnings = 4;  // more are dropped
  struct Warning {
    int16_t level;
    const char* text;
  };
  Warning warnings_[kMostWarnings] = {};
  int16_t count_ = 0;
  bool failed_ = false;
  char failure_[512] = {};
};

class RowsAhead {
 public:
  // Makes the next row of the reader into row, saying what it says
  // through notes.
  using MakeRow = void (*)(void* reader, uint8_t* row, RowNotes& notes);

  // Whether the rows of a width x height picture read from input are worth
  // a thread: input is a regular file, the process may use more than one
  // core, and the picture is large enough to gain from it.
  static bool worth_it(std::FILE* input, int32_t width, int32_t height);

  RowsAhead();
  ~RowsAhead();  // the thread stopped and waited for
  RowsAhead(const RowsAhead&) = delete;
  RowsAhead& operator=(const RowsAhead&) = delete;

  // Starts making height rows of row_bytes (rows start 16 bytes apart,
  // at the least, and with 16 bytes of room after them); false when the
  // system would start no thread, and the reader makes its rows itself.
  bool start(size_t row_bytes, int32_t height, MakeRow make, void* reader);
  // The next row, once its notes are said through reporter (a failure
  // ends the run there); valid until the next call.
  const uint8_t* take(ErrorReporter& reporter);
  void stop();

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
};
