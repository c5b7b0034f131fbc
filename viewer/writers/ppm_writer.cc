// PPM output: a short ASCII header, then the samples of each row as it
// arrives, gray or R, G, B; colour indexes are looked up in the map, so the
// file never holds indexes.
#include "viewer/writers/ppm_writer.h"

#include <vector>

#include "viewer/core/interleave.h"
#include "viewer/core/progress.h"
#include "viewer/writers/output_file.h"

namespace {

struct PpmWriter : OutputModule {
  ColorMap map{};
  std::vector<uint8_t> row;  // one file row, written with one call
};

void put_row(DecodeContext& ctx, const PpmWriter& w) {
  std::fwrite(w.row.data(), 1, w.row.size(), ctx.out_file);
}

void open_output(DecodeContext& ctx) {
  const char* magic = ctx.output_space == ColorSpace::Grayscale ? "P5"
                      : ctx.output_space == ColorSpace::RGB     ? "P6"
                                                                : nullptr;
  if (magic == nullptr) ctx.errors->fail("PPM output must be grayscale or RGB");
  std::fprintf(ctx.out_file, "%s\n%ld %ld\n%d\n", magic, static_cast<long>(ctx.width),
               static_cast<long>(ctx.height), 255);
  const size_t samples = ctx.output_space == ColorSpace::Grayscale ? 1 : 3;
  module_record<PpmWriter>(ctx).row.assign(static_cast<size_t>(ctx.width) * samples, 0);
  progress_begin(ctx, "\r\nJPEG ==> PPM\r\n");
}

// Colour-mapped rows; no progress marks.
void map_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  PpmWriter& w = module_record<PpmWriter>(ctx);
  const int32_t width = ctx.width;
  uint8_t* const* map = w.map.component;
  const bool gray = ctx.output_space == ColorSpace::Grayscale;
  for (int r = 0; r < count; ++r) {
    const uint8_t* index = rows.component[0][r];
    uint8_t* out = w.row.data();
    if (gray) {
      for (int32_t x = 0; x < width; ++x) out[x] = map[0][index[x]];
    } else {
      for (int32_t x = 0; x < width; ++x, out += 3) {
        const uint8_t i = index[x];
        out[0] = map[0][i];
        out[1] = map[1][i];
        out[2] = map[2][i];
      }
    }
    put_row(ctx, w);
  }
}

void set_colormap(DecodeContext& ctx, int16_t, ColorMap map) {
  PpmWriter& w = module_record<PpmWriter>(ctx);
  w.map = map;
  w.write_rows = map_rows;
}

void write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  PpmWriter& w = module_record<PpmWriter>(ctx);
  const int32_t width = ctx.width;
  for (int r = 0; r < count; ++r) {
    if (ctx.delivered_components == 1) {
      // Gray rows are already file rows.
      std::fwrite(rows.component[0][r], 1, static_cast<size_t>(width), ctx.out_file);
    } else {
      interleave3(rows.component[0][r], rows.component[1][r], rows.component[2][r],
                  w.row.data(), static_cast<uint32_t>(width));
      put_row(ctx, w);
    }
    progress_mark(r);
  }
}

}  // namespace

void select_ppm_writer(DecodeContext& ctx) {
  PpmWriter& w = make_module_record<PpmWriter>(ctx);
  w.open_output = open_output;
  w.set_colormap = set_colormap;
  w.write_rows = write_rows;
  w.close_output = flush_output_file;
}
