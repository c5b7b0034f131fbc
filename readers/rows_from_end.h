// Rows of the input file handed out last first, for files stored bottom
// up. When the input is a regular file its rows are read where they lie,
// from the end backwards in large blocks, so the image need not be held
// whole (a pipe still needs the full-image store). pread leaves the
// stream's own position alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The input as a regular file, read at offsets.
class SeekableInput {
 public:
  // True when in is a regular file whose position is known.
  bool open(std::FILE* in);
  int fd() const { return fd_; }
  // The file's length now.
  uint64_t size() const;
  // The stream's position now: the bytes it has handed out so far.
  uint64_t position() const;

  // count bytes from offset on; false when the file holds fewer.
  bool read_at(uint64_t offset, uint8_t* bytes, size_t count) const;

 private:
  std::FILE* in_ = nullptr;
  int fd_ = -1;
};

class RowsFromEnd {
 public:
  // Row s lies between offsets[s] and offsets[s + 1] of file: offsets has
  // one more entry than there are rows, each at least the one before.
  void start(const SeekableInput& file, std::vector<uint64_t> offsets);

  // The bytes of row s, valid until the next call, with 16 more bytes past
  // them that may be read; nullptr when the file no longer holds them.
  // Rows are asked for last first; any other order still works, slower.
  const uint8_t* row(int32_t s);
  size_t row_size(int32_t s) const { return static_cast<size_t>(offsets_[s + 1] - offsets_[s]); }

  // Where the offsets are found as the rows are asked for, the last ones
  // first: the offsets from row s on are known (all are, unless this is
  // said), and blocks reach back no further.
  std::vector<uint64_t>& offsets() { return offsets_; }
  void rows_known_from(int32_t s) { known_from_ = s; }

  void release();

 private:
  SeekableInput file_;
  std::vector<uint64_t> offsets_;
  int32_t known_from_ = 0;
  std::vector<uint8_t> block_;
  uint64_t block_start_ = 0;  // file offset of block_[0]
  uint64_t block_end_ = 0;    // file offset past the bytes held
};
