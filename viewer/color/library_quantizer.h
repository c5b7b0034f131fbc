// libjpeg's one-pass colour quantizer for rows that come from no JPEG (a
// reader's picture; later a fitted one), so that such a picture is reduced
// to -q's colours exactly as a JPEG's rows are: the same map, the same
// Floyd-Steinberg dither, the same refusals in the same words.
//
// The library quantizes only inside a decompression. So a decompressor
// reads a JPEG made up here of the picture's size and component count,
// every component sampled 1x1 (upsampling passes rows through), whose
// entropy-coded data are nothing but zero bytes: one Huffman code of one
// bit for DC category 0 and one for AC's end of block, so every block is
// two 0 bits. Once the library has chosen its steps, its inverse DCT does
// nothing (the samples are never looked at) and its colour converter
// copies the picture's next rows, pixels side by side as the quantizer
// takes them, into its buffer instead. The library asks for rows in
// order, one row group at a time, as the quantizer needs them.
#pragma once

#include <cstdint>

#include "common/error_reporter.h"
#include "common/run_arena.h"
#include "viewer/core/decode_context.h"

// What the converter copies: the picture's next row, width pixels of
// components samples side by side, valid until the next call.
struct QuantizerFeed {
  const uint8_t* (*next_row)(void* owner);
  void* owner;
};

struct QuantizerRequest {
  int32_t width;       // 1 to 65535
  int32_t height;      // 1 to 65535
  int16_t components;  // 1 gray, 3 RGB, 4 CMYK
  int16_t colors;      // -q's number
  bool dither;         // Floyd-Steinberg, else the nearest colour
};

class LibraryQuantizer;

// Made in the run's arena, which releases the library's state when it goes.
// The library's refusals (too few or too many colours for the components)
// end the run through errors, as for a JPEG.
LibraryQuantizer& quantizer_open(RunArena& arena, ErrorReporter& errors,
                                 const QuantizerRequest& request, QuantizerFeed feed);
// The library's map, once open: its number of colours and the colours.
int16_t quantizer_colors(const LibraryQuantizer& quantizer);
ColorMap quantizer_map(const LibraryQuantizer& quantizer);
// The next count rows as colour indexes (width bytes each), taking count
// rows from the feed.
void quantizer_map_rows(LibraryQuantizer& quantizer, int16_t count, uint8_t* const* indexes);
