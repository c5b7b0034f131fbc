// The encoder's per-run compression record. Its reader sees the part of it
// that is the reading (input, a ReadContext: the reader's record, the
// file, the picture's shape); the rest is the compression's.
//
// Order of one compression: select_input_module runs the reader's
// installer; the compression calls open_input, then finish_setup runs, the
// JPEG header is written, read_row is called height times (top row first),
// the trailer is written and close_input is called.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/error_reporter.h"
#include "common/run_arena.h"
#include "encoder/core/encoder_settings.h"
#include "readers/core/read_context.h"

struct jpeg_compress_struct;

struct EncodeContext {
  RunArena arena;  // where the run's records live, the reader's among them
  ErrorReporter* errors = nullptr;
  std::FILE* out_file = nullptr;  // the JPEG file; not for the reader
  EncoderSettings settings;       // from the command line
  ReadContext input;              // the reader's record, the input file, the picture

  bool interleaved = true;        // -I clears it
  bool optimize_huffman = false;  // -o sets it

  // Bytes of the whole-image stores granted to the reader so far: with the
  // library's coefficient arrays (-o) they count against one bound
  // (common/memory_limit.h).
  uint64_t full_image_bytes = 0;

  // The library's state behind the record.
  jpeg_compress_struct* jpeg = nullptr;

  EncodeContext() {
    input.arena = &arena;
    input.full_image_bytes = &full_image_bytes;
  }
  EncodeContext(const EncodeContext&) = delete;
  EncodeContext& operator=(const EncodeContext&) = delete;
};
