// Rows of raw samples, as Q0 data, raw PPM files and plain Targa files hold
// them: read ahead in large blocks, never past the image's last row, and
// handed out one row at a time; and the split of interleaved R, G, B bytes
// into the caller's planar row buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "readers/core/read_context.h"

class RawRowReader {
 public:
  // For an image of rows rows of row_bytes bytes each; nothing is read yet.
  // A file that ends before the last row ends the run with short_message
  // (a cut file is no picture with a white bottom).
  void start(int32_t rows, size_t row_bytes, const char* short_message);

  // The next row's bytes, valid until the next call. The run ends at the
  // first row that the file does not hold whole: the rows before it are
  // handed out as any others, as a reader going byte by byte would.
  const uint8_t* next(ReadContext& ctx);

  void release();

 private:
  std::vector<uint8_t> block_;
  size_t row_bytes_ = 0;
  size_t next_ = 0;  // offset of the next row in block_
  size_t end_ = 0;   // bytes of block_ that hold rows
  size_t held_ = 0;  // bytes of block_ the file gave (end_ but at its end)
  int32_t rows_left_ = 0;  // rows not yet read from the file
  const char* short_message_ = "";
};

// Spreads width pixels of R, G, B bytes over rows[0], rows[1], rows[2]
// (B, G, R bytes go to rows given in the order 2, 1, 0).
void split_rgb(const uint8_t* raw, RowBuffers rows, int32_t width);
