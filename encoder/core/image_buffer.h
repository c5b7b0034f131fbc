// The full-image store of the readers that cannot hand rows over in the
// order they find them in the file: the GIF reader keeps the colour indexes
// of an interlaced image, the PNG reader the rows of an interlaced one, the
// Targa reader the samples of a bottom-up one that comes through a pipe.
//
// The rows come from libjpeg's memory services (the image pool of the run's
// compressor), so a request that memory cannot meet ends the run with the
// library's own "Insufficient memory (case %d)", as every other allocation
// of the run does; so does a request that would take the run's whole-image
// stores past their bound (common/memory_limit.h), before anything is
// allocated. The stores granted are counted in the context, for the
// library's own store of coefficients to be counted with them.
#pragma once

#include <cstdint>

#include "encoder/core/encode_context.h"

// row_count rows of row_bytes bytes, addressed by row number.
struct ImageBuffer {
  uint8_t** rows = nullptr;
  int32_t row_count = 0;
  int32_t row_bytes = 0;

  uint8_t* row(int32_t r) const { return rows[r]; }
};

// Takes the rows from the image pool of ctx.jpeg. An empty image (no rows
// or no bytes per row, which libjpeg refuses before any row is read) still
// gets a row of one byte, so nothing addresses a row that is not there.
ImageBuffer request_image_buffer(EncodeContext& ctx, int32_t row_count,
                                 int32_t row_bytes);

// The pool gives its memory back when the compression ends; a reader's
// close_input only lets go of the rows.
void release_image_buffer(ImageBuffer& buffer);
