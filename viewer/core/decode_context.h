// The viewer's per-run decoding record as the output modules see it, and
// the table of operations every output module fills.
//
// Calling order, once per run: the module's selection step (after the JPEG
// headers are read), open_output, set_colormap (only when map_colors is on),
// write_rows for each batch of rows, top to bottom, then close_output.
//
// The file writers and the board displays return from close_output, and
// the run goes on to its end: libjpeg reads the rest of the file
// (finish_input), then pxv puts the run's outputs in place
// (common/output_files.h). The "力技" (-W) and 386M (-m) displays end the
// process inside their close_output: they read the rest of the file
// themselves first, through finish_input, then exit with status 0, so
// that the run's own end and the outputs' commit are never reached.
//
// Each module keeps its state in a private record that derives from
// OutputModule: the selection step makes it in the run's arena with
// make_module_record and the operations reach it through ctx.module, so
// every run starts from a fresh record, which goes with the context.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/color_space.h"
#include "common/error_reporter.h"
#include "common/run_arena.h"
#include "viewer/core/viewer_settings.h"

struct DecodeContext;
struct ReadContext;
struct jpeg_decompress_struct;

// The rows of one write_rows call, planar: component[c][r] is row r of
// component c, width samples. Grayscale: 0 = gray. RGB: 0 = R, 1 = G,
// 2 = B. CMYK: 0..3 as stored. Colour-mapped: 0 = colour index.
struct RowBatch {
  uint8_t* const* component[4];
};

// component[c][i] is component c of colour i (RGB order for RGB maps).
// Owned by libjpeg; valid until the last write_rows has returned.
struct ColorMap {
  uint8_t* const* component;
};

struct OutputModule {
  void (*open_output)(DecodeContext& ctx) = nullptr;
  void (*set_colormap)(DecodeContext& ctx, int16_t colors, ColorMap map) = nullptr;
  void (*write_rows)(DecodeContext& ctx, int16_t count, const RowBatch& rows) = nullptr;
  void (*close_output)(DecodeContext& ctx) = nullptr;
};

struct DecodeContext {
  ErrorReporter* errors = nullptr;
  std::FILE* in_file = nullptr;
  std::FILE* out_file = nullptr;  // none for the display modules
  ViewerSettings settings;        // from the command line

  ColorSpace output_space = ColorSpace::RGB;
  ColorSpace source_space = ColorSpace::Unknown;
  bool map_colors = false;
  bool two_pass_map = false;  // accepted by -2, always cleared before decoding
  bool dither = true;
  int16_t wanted_colors = 256;
  bool smooth_blocks = false;
  bool smooth_pixels = false;
  double gamma = 1.0;

  int32_t width = 0;
  int32_t height = 0;
  int16_t precision = 0;
  int16_t converted_components = 0;
  int16_t delivered_components = 0;

  // Bytes of the whole-image stores the module keeps (MAG output keeps the
  // rows and its streams), set by its selection step: they count with the
  // library's coefficient arrays against one bound (common/memory_limit.h).
  uint64_t full_image_bytes = 0;

  OutputModule* module = nullptr;  // the selected module's record
  RunArena arena;                  // where the module records live

  // The source behind the record, not for the modules: the library's
  // working state for a JPEG, the reader's record for any other picture.
  jpeg_decompress_struct* jpeg = nullptr;
  ReadContext* reading = nullptr;

  // Set by the run: reads the rest of the input to its end, where a fault
  // after the last row ends the run through errors. A display that ends
  // the program itself in close_output calls it first, so that its run
  // ends with the status any other output's would.
  void (*finish_input)(DecodeContext& ctx) = nullptr;
};
