// Rows of raw interleaved 8-bit samples, as Q0 data and raw PPM files hold
// them, read and split into the compressor's planar row buffers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "encoder/encode_context.h"

// Reads width pixels of components bytes each and spreads them over
// rows[0..components-1]. Bytes missing at the end of the file count as
// 0xFF, so a short file ends in white without a message. scratch holds one
// raw row; it grows as needed and belongs to the calling module.
void read_raw_row(std::FILE* in, std::vector<uint8_t>& scratch, RowBuffers rows,
                  int components, int32_t width);
