// MAG output. A palette fitted to the picture needs every colour of it
// before the first index can be chosen, so the decoded rows (plain RGB: the
// library maps no colours for this module) are kept, 3 bytes a pixel. When
// the last row is in, the palette is fitted to them (on the processor's
// cores), the kept rows are mapped to it top to bottom and go into the MAG
// encoder, which writes the file.
//
// What that keeps, the rows and the encoder's streams at their largest, is
// measured against the run's bound for one whole picture at selection,
// before anything is written or allocated.
#include "viewer/writers/mag_writer.h"

#include <algorithm>
#include <vector>

#include "common/memory_limit.h"
#include "viewer/core/indexed_output.h"
#include "viewer/core/progress.h"
#include "viewer/core/row_packer.h"
#include "viewer/writers/mag_encoder.h"
#include "viewer/writers/output_file.h"
#include "viewer/writers/palette_fit.h"
#include "viewer/writers/work_threads.h"

namespace {

struct MagWriter : OutputModule {
  int16_t colors = 16;   // the palette's entries at most
  bool dither = true;
  MagEncoderSettings settings;
  RowPacker packer;      // R, G, B a pixel, gray rows as three equal samples
  std::vector<uint8_t> picture;  // the rows so far, R, G, B
  size_t rows_kept = 0;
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
    progress_mark(ctx, r);
  }
}

void mag_close_output(DecodeContext& ctx) {
  MagWriter& w = writer(ctx);
  const bool pc98_levels = w.settings.colors == 16;
  const int32_t rows = static_cast<int32_t>(w.rows_kept);
  // The work splits into seven candidates, and bands of rows: past eight
  // threads, starting them costs more than they bring.
  WorkThreads threads(work_thread_count(8));
  const std::vector<PaletteColor>& shared = ctx.settings.shared_palette;
  const PalettePlan plan =
      shared.empty()
          ? plan_palette(w.picture.data(), ctx.width, rows, w.colors, pc98_levels, w.dither, threads)
          : plan_given_palette(w.picture.data(), w.rows_kept * ctx.width, shared, w.dither);
  for (size_t i = 0; i < plan.palette.size(); ++i)
    for (int c = 0; c < 3; ++c) w.settings.palette[i][c] = plan.palette[i][c];
  MagEncoder encoder(w.settings, {encoder_fail, ctx.errors});
  PaletteMapper mapper(plan.palette, ctx.width, plan.dither);
  if (plan.dither) mapper.find_flat_colours(w.picture.data(), w.rows_kept * ctx.width, threads);
  // A palette a set of pictures shares is written as it is, used or not.
  if (pc98_levels && shared.empty()) mapper.use_every_colour(w.picture.data(), rows, threads);
  map_picture(mapper, w.picture.data(), ctx.width, rows, threads, [&](const uint8_t* indexes) {
    encoder.write_row(indexes);
    progress_pass_row(ctx);
  });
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
  // Counted with what the run keeps already (a reader's store).
  grant_full_image(*ctx.errors, ctx.full_image_bytes, kept + MagEncoder::buffer_bound(w.settings));
}
