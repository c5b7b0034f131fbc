// The reading record: what an input module (a reader) sees of the run that
// reads its picture, pxc's compression or pxv's conversion, and the table
// of operations every reader fills.
//
// Order of one reading: the reader's installer; open_input, which reads
// the header, sets the picture's shape and ends with reader_opened; then
// read_row height times, top row first; then close_input.
//
// Each reader keeps its state in a private record that derives from
// InputModule: the installer makes it in the run's arena with
// make_module_record and the operations reach it through ctx.module, so
// every run starts from a fresh record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/color_space.h"
#include "common/error_reporter.h"
#include "common/run_arena.h"

struct ReadContext;

// The argument of read_row: components row buffers of width bytes, owned by
// the caller. 0 = red (or gray), 1 = green, 2 = blue.
using RowBuffers = uint8_t* const*;

struct InputModule {
  void (*open_input)(ReadContext& ctx) = nullptr;
  // A reader may replace its own read_row; the new one is used from the
  // next call on.
  void (*read_row)(ReadContext& ctx, RowBuffers rows) = nullptr;
  void (*close_input)(ReadContext& ctx) = nullptr;
};

// What the readers take from the command line.
struct ReaderSettings {
  // The input file name as typed, whole: the raw RGB readers find their
  // header file beside it.
  std::string input_name;
  // pxc's -X and -Y, 0 when not given; read only by the FAL reader. Kept at
  // full width, so that a size too large for the library is refused by it
  // rather than wrapped into a smaller one.
  int32_t x_size = 0;
  int32_t y_size = 0;
};

// What the program does once a reader has read its header: pxc prints the
// reader's title and its progress bar (and pxv, which shows neither,
// nothing). run is handed back to announce.
struct ReaderOpened {
  void (*announce)(void* run, const char* title) = nullptr;
  void* run = nullptr;
};

struct ReadContext {
  InputModule* module = nullptr;  // the installed reader's record
  RunArena* arena = nullptr;      // the run's, where the record lives
  ErrorReporter* errors = nullptr;
  std::FILE* in_file = nullptr;  // read sequentially from its first byte
  ReaderSettings settings;
  ReaderOpened opened;

  // The picture, set by open_input.
  int32_t width = 0;
  int32_t height = 0;
  int16_t components = 0;  // 1 Grayscale, 3 RGB
  int16_t precision = 0;   // always 8
  ColorSpace color_space = ColorSpace::Unknown;

  // The bytes of the run's whole-image stores granted so far: the reader's
  // own and the program's (pxc's coefficients for -o, pxv's kept pictures)
  // count against one bound (common/memory_limit.h).
  uint64_t* full_image_bytes = nullptr;
};

// A file read outside a program's run (pxv -c's palette, the tests' and
// fuzz targets' readers): the context with an arena and a count of
// whole-image bytes of its own.
struct LoneRead {
  LoneRead(ErrorReporter& errors, std::FILE* file) {
    ctx.arena = &arena;
    ctx.errors = &errors;
    ctx.in_file = file;
    ctx.full_image_bytes = &full_image_bytes;
  }
  LoneRead(const LoneRead&) = delete;
  LoneRead& operator=(const LoneRead&) = delete;

  RunArena arena;
  uint64_t full_image_bytes = 0;
  ReadContext ctx;
};

// The end of every reader's open_input, once the picture's shape is set:
// a size that neither program can take (no pixels, or a side past the
// 65500 pixels of a JPEG's) is refused in the library's words, then the
// program's announce runs with the reader's title.
void reader_opened(ReadContext& ctx, const char* title);
