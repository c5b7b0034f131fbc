// Rows of raw samples, as Q0 data and raw PPM files hold them: read ahead
// in large blocks, never past the image's last row, and handed out one row
// at a time; and the split of interleaved R, G, B bytes into the
// compressor's planar row buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "encoder/core/encode_context.h"

class RawRowReader {
 public:
  // For an image of rows rows of row_bytes bytes each; nothing is read yet.
  void start(int32_t rows, size_t row_bytes);

  // The next row's bytes, valid until the next call. Bytes missing at the
  // end of the file count as 0xFF, so a short file ends in white without a
  // message.
  const uint8_t* next(std::FILE* in);

  void release();

 private:
  std::vector<uint8_t> block_;
  size_t row_bytes_ = 0;
  size_t next_ = 0;  // offset of the next row in block_
  size_t end_ = 0;   // bytes of block_ that hold rows
  int32_t rows_left_ = 0;  // rows not yet read from the file
};

// Spreads width pixels of R, G, B bytes over rows[0], rows[1], rows[2].
void split_rgb(const uint8_t* raw, RowBuffers rows, int32_t width);
