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

#include <optional>

#include "viewer/core/indexed_output.h"
#include "viewer/core/kept_picture.h"
#include "viewer/core/progress.h"
#include "viewer/palette/mag_colors.h"
#include "viewer/writers/mag_encoder.h"
#include "viewer/writers/output_file.h"

namespace {

struct MagWriter : OutputModule {
  MagColors colors;
  MagEncoderSettings settings;
  KeptPicture picture;
};

MagWriter& writer(DecodeContext& ctx) { return module_record<MagWriter>(ctx); }

void encoder_fail(void* errors, const char* message) {
  static_cast<ErrorReporter*>(errors)->fail(message);
}

void mag_open_output(DecodeContext& ctx) {
  keep_picture_open(writer(ctx).picture, ctx);
  // Most of the work comes after the last row: the palette, then each row
  // mapped and encoded.
  progress_begin(ctx, "\r\nJPEG ==> MAG\r\n", 2);
}

void mag_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  MagWriter& w = writer(ctx);
  for (int r = 0; r < count; ++r) {
    keep_row(w.picture, rows, r);
    progress_mark(ctx, r);
  }
}

void mag_close_output(DecodeContext& ctx) {
  MagWriter& w = writer(ctx);
  std::optional<MagEncoder> encoder;
  map_mag_colors(
      w.picture.rgb.data(), ctx.width, w.picture.rows, w.colors,
      [&](const std::vector<PaletteColor>& palette) {
        for (size_t i = 0; i < palette.size(); ++i)
          for (int c = 0; c < 3; ++c) w.settings.palette[i][c] = palette[i][c];
        encoder.emplace(w.settings, MagFailure{encoder_fail, ctx.errors});
      },
      [&](const uint8_t* indexes) {
        encoder->write_row(indexes);
        progress_pass_row(ctx);
      });
  release_kept_picture(w.picture);
  StdioByteSink sink(ctx.out_file);
  encoder->finish(sink);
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
  w.colors.colors =
      own_palette_colors(ctx, 256, "-q: a MAG file holds at most 256 colours; 256 are used");
  w.colors.dither = ctx.dither;
  w.colors.shared = ctx.settings.shared_palette;  // -c
  w.settings.colors = w.colors.colors <= 16 ? 16 : 256;
  w.settings.width = ctx.width;
  w.settings.height = ctx.height;
  reserve_kept_picture(ctx, MagEncoder::buffer_bound(w.settings));
}
