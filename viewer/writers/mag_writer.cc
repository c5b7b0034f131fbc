// MAG output. A palette fitted to the picture needs every colour of it
// before the first index can be chosen, so the decoded rows (plain RGB: the
// library maps no colours for this module) are kept, 3 bytes a pixel, while
// a histogram of them is counted. When the last row is in, the palette is
// fitted to the histogram, the kept rows are mapped to it top to bottom
// and go into the MAG encoder, which writes the file.
//
// What that keeps, the rows and the encoder's streams at their largest, is
// measured against the run's bound for one whole picture at selection,
// before anything is written or allocated.
#include "viewer/writers/mag_writer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/memory_limit.h"
#include "viewer/core/indexed_output.h"
#include "viewer/core/progress.h"
#include "viewer/core/row_packer.h"
#include "viewer/writers/mag_encoder.h"
#include "viewer/writers/output_file.h"
#include "viewer/writers/palette_fit.h"

namespace {

struct MagWriter : OutputModule {
  int16_t colors = 16;   // the palette's entries at most
  bool dither = true;
  MagEncoderSettings settings;
  RowPacker packer;      // R, G, B a pixel, gray rows as three equal samples
  std::vector<uint8_t> picture;  // the rows so far, R, G, B
  size_t rows_kept = 0;
  std::unique_ptr<ColorHistogram> histogram;
};

MagWriter& writer(DecodeContext& ctx) { return module_record<MagWriter>(ctx); }

void encoder_fail(void* errors, const char* message) {
  static_cast<ErrorReporter*>(errors)->fail(message);
}

void mag_open_output(DecodeContext& ctx) {
  MagWriter& w = writer(ctx);
  w.packer.use_planes(ctx.width, ctx.output_space == ColorSpace::Grayscale ? gray_as_rgb
                                                                            : rgb_order);
  w.picture.resize(3 * static_cast<size_t>(ctx.width) * static_cast<size_t>(ctx.height));
  w.histogram = std::make_unique<ColorHistogram>();
  // Most of the work comes after the last row: the palette, then each row
  // mapped and encoded.
  progress_begin(ctx, "\r\nJPEG ==> MAG\r\n", 2);
}

void mag_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  MagWriter& w = writer(ctx);
  const size_t bytes = w.packer.row_bytes();
  for (int r = 0; r < count; ++r) {
    uint8_t* kept = w.picture.data() + w.rows_kept++ * bytes;
    std::copy_n(w.packer.pack(rows, r), bytes, kept);
    w.histogram->add(kept, static_cast<size_t>(ctx.width));
    progress_mark(ctx, r);
  }
}

void mag_close_output(DecodeContext& ctx) {
  MagWriter& w = writer(ctx);
  const bool pc98_levels = w.settings.colors == 16;
  // The candidates are dithered to be measured, which pays for 16 colours
  // (a few passes of a cheap mapping, where the palette decides much).
  const std::vector<PaletteColor> palette =
      w.dither && w.colors <= 16
          ? fit_dithered_palette(*w.histogram, w.colors, pc98_levels, w.picture.data(), ctx.width,
                                 static_cast<int32_t>(w.rows_kept))
          : fit_palette(*w.histogram, w.colors, pc98_levels);
  w.histogram.reset();
  for (size_t i = 0; i < palette.size(); ++i)
    for (int c = 0; c < 3; ++c) w.settings.palette[i][c] = palette[i][c];

  MagEncoder encoder(w.settings, {encoder_fail, ctx.errors});
  PaletteMapper mapper(palette, ctx.width, w.dither);
  std::vector<uint8_t> indexes(static_cast<size_t>(ctx.width));
  const size_t bytes = 3 * static_cast<size_t>(ctx.width);
  for (size_t y = 0; y < w.rows_kept; ++y) {
    mapper.map_row(w.picture.data() + y * bytes, indexes.data());
    encoder.write_row(indexes.data());
    progress_pass_row(ctx);
  }
  w.picture = {};
  StdioByteSink sink(ctx.out_file);
  encoder.finish(sink);
  flush_output_file(ctx);
}

}  // namespace

void select_mag_writer(DecodeContext& ctx) {
  MagWriter& w = make_module_record<MagWriter>(ctx);
  w.open_output = mag_open_output;
  w.write_rows = mag_write_rows;
  w.close_output = mag_close_output;
  require_gray_or_rgb(ctx, "MAG output must be grayscale or RGB");

  // -q names the colours; the library maps none, the writer does.
  if (ctx.map_colors) {
    if (ctx.wanted_colors < 2) ctx.errors->fail("Cannot quantize to fewer than 2 colors");
    if (ctx.wanted_colors > 256)
      ctx.errors->trace("-q: a MAG file holds at most 256 colours; 256 are used");
    w.colors = ctx.wanted_colors > 256 ? 256 : ctx.wanted_colors;
  }
  ctx.map_colors = false;
  w.dither = ctx.dither;
  w.settings.colors = w.colors <= 16 ? 16 : 256;
  w.settings.width = ctx.width;
  w.settings.height = ctx.height;

  const uint64_t kept = 3 * uint64_t(ctx.width) * uint64_t(ctx.height);
  ctx.full_image_bytes = kept + MagEncoder::buffer_bound(w.settings);
  if (ctx.full_image_bytes > full_image_limit) ctx.errors->fail("Insufficient memory (case 4)");
}
