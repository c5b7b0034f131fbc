// Where each stored row of a bottom-up run-length Targa file begins, found
// on several threads. The file's first row served is its last stored one,
// so every packet must be walked through before the first row: one walk
// from the front is the whole cost of the file's first row.
//
// Here the packets are split into segments by bytes, and each segment is
// walked from its first byte as if a packet began there. A walk that
// starts inside a packet reads other bytes as headers for a while, until
// it lands where a real packet begins; from there on it is the true walk
// (each step depends only on the bytes where it stands). The true walk is
// then carried from each segment's end into the next until it lands on one
// of the places that segment's walk stood, which gives every segment's
// place in the picture; then each segment's rows are walked again from
// there, as the whole-file walk would walk them, the last segment's
// first, since the last rows are served first (the last segment is made
// a quarter of the others, so that little is walked before the first
// row). Where two walks never meet (a file of repeating bytes can do
// that) or the file ends early, the rows are not found so, and the caller
// walks the file itself, with its own errors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "readers/targa_packets.h"

// Where the rows are: row s lies from offsets[s] to offsets[s + 1] of
// the file, and states[s] is how the packets stand as it begins.
struct TargaRowIndex {
  std::vector<uint64_t>& offsets;
  std::vector<targa::PacketState>& states;
};

struct TargaPackets {
  int fd;               // a regular file, read with pread
  uint64_t data_start;  // where the first stored row's packets begin
  int pixel_bytes;
  int32_t width, height;
};

// The rows of a file found as they are needed, the last ones first: the
// segments are walked on threads at start(), then each segment's rows are
// walked on the caller's thread when the first of them is asked for.
class TargaRowFinder {
 public:
  TargaRowFinder();
  ~TargaRowFinder();
  TargaRowFinder(const TargaRowFinder&) = delete;
  TargaRowFinder& operator=(const TargaRowFinder&) = delete;

  // Walks file's packets in segments (segments of them, the last split in
  // four), on as many threads, and sizes index
  // for its rows; false when the rows cannot be found so (see above).
  bool start(const TargaPackets& file, int segments, const TargaRowIndex& index);
  // Rows from this one to the last are in the index.
  int32_t rows_known_from() const { return known_from_; }
  // Puts the rows of the next segment back in the index; false when the
  // file runs out first.
  bool find_earlier_rows(const TargaRowIndex& index);
  void release();

 private:
  struct Walks;
  std::unique_ptr<Walks> walks_;
  int32_t known_from_ = 0;
};
