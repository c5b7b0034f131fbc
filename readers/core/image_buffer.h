// The full-image store of the readers that cannot hand rows over in the
// order they find them in the file: the GIF reader keeps the colour indexes
// of an interlaced image, the PNG reader the rows of an interlaced one, the
// Targa reader the samples of a bottom-up one that comes through a pipe;
// and pxv keeps a picture whole where its colours must be counted first.
//
// A request that would take the run's whole-image stores past their bound
// (common/memory_limit.h) ends the run before anything is allocated, and
// so does one that memory cannot meet, both with the library's
// "Insufficient memory (case 4)", the words of every other refusal of the
// kind. The bytes granted are counted in the run's count, for the other
// stores of the run (pxc's coefficients, pxv's MAG picture) to be counted
// with them.
#pragma once

#include <cstdint>
#include <memory>

#include "common/error_reporter.h"
#include "readers/core/read_context.h"

// row_count rows of row_bytes bytes, addressed by row number. The bytes
// are not cleared: every row is written before it is read.
struct ImageBuffer {
  uint8_t** rows = nullptr;
  int32_t row_count = 0;
  int32_t row_bytes = 0;
  std::unique_ptr<uint8_t[]> bytes;
  std::unique_ptr<uint8_t*[]> row_pointers;

  uint8_t* row(int32_t r) const { return rows[r]; }
};

// The store, counted in held. An empty image (no rows or no bytes per
// row, which neither program reads) still gets a row of one byte, so
// nothing addresses a row that is not there.
ImageBuffer request_image_buffer(ErrorReporter& errors, uint64_t& held, int32_t row_count,
                                 int32_t row_bytes);
// A reader's store, counted with the run's.
ImageBuffer request_image_buffer(ReadContext& ctx, int32_t row_count, int32_t row_bytes);

// Gives the memory back; what was counted stays counted, as the largest
// the run held.
void release_image_buffer(ImageBuffer& buffer);
