// The encoder's per-run compression record as the input modules see it, and
// the table of operations every input module fills.
//
// Order of one compression: select_input_module runs the module's installer;
// libjpeg calls open_input, then finish_setup runs, the JPEG header is
// written, read_row is called height times (top row first), the trailer is
// written and close_input is called.
//
// Each module keeps its state in a private record that derives from
// InputModule: the installer makes it in the run's arena with
// make_module_record and the operations reach it through ctx.module, so
// every run starts from a fresh record.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/color_space.h"
#include "common/error_reporter.h"
#include "common/run_arena.h"
#include "encoder/core/encoder_settings.h"

struct EncodeContext;
struct jpeg_compress_struct;

// The argument of read_row: components row buffers of width bytes, owned by
// the compressor. 0 = red (or gray), 1 = green, 2 = blue.
using RowBuffers = uint8_t* const*;

struct InputModule {
  void (*open_input)(EncodeContext& ctx) = nullptr;
  // A module may replace its own read_row; the new one is used from the
  // next call on.
  void (*read_row)(EncodeContext& ctx, RowBuffers rows) = nullptr;
  void (*close_input)(EncodeContext& ctx) = nullptr;
};

struct EncodeContext {
  InputModule* module = nullptr;  // the installed module's record
  RunArena arena;                 // where the run's records live
  ErrorReporter* errors = nullptr;
  std::FILE* in_file = nullptr;   // read sequentially; nothing seeks
  std::FILE* out_file = nullptr;  // the JPEG file; not for the modules
  EncoderSettings settings;       // from the command line

  int32_t width = 0;
  int32_t height = 0;
  int16_t components = 0;  // 1 Grayscale, 3 RGB
  int16_t precision = 0;   // always 8
  ColorSpace color_space = ColorSpace::Unknown;

  bool interleaved = true;        // -I clears it
  bool optimize_huffman = false;  // -o sets it

  // Bytes of the whole-image stores granted to the input module so far:
  // with the library's coefficient arrays (-o) they count against one
  // bound (common/memory_limit.h).
  uint64_t full_image_bytes = 0;

  // The library's state behind the record: its memory services serve the
  // modules' full-image buffers.
  jpeg_compress_struct* jpeg = nullptr;
};
