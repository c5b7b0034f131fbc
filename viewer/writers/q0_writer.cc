// Q0 rows from every kind of decoded row: RGB as it is, gray three times,
// CMYK's first three components, and colour indexes through the map.
#include "viewer/writers/q0_writer.h"

#include <cstdlib>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "viewer/core/interleave.h"
#include "viewer/core/progress.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/writers/output_file.h"

namespace {

struct Q0Writer : OutputModule {
  ColorMap map{};
  std::vector<uint8_t> row;  // one Q0 row, written with one call
};

void put_row(DecodeContext& ctx, const Q0Writer& w) {
  std::fwrite(w.row.data(), 1, w.row.size(), ctx.out_file);
}

void write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  Q0Writer& w = module_record<Q0Writer>(ctx);
  const int32_t width = ctx.width;
  const bool gray = ctx.delivered_components == 1;
  for (int r = 0; r < count; ++r) {
    uint8_t* out = w.row.data();
    if (gray) {
      const uint8_t* g = rows.component[0][r];
      for (int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = g[x];
    } else {
      interleave3(rows.component[0][r], rows.component[1][r], rows.component[2][r], out,
                  static_cast<uint32_t>(width));
    }
    put_row(ctx, w);
    progress_mark(r);
  }
}

// Colour-mapped rows; no progress marks.
void map_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  Q0Writer& w = module_record<Q0Writer>(ctx);
  const int32_t width = ctx.width;
  uint8_t* const* map = w.map.component;
  const int c1 = ctx.converted_components >= 3 ? 1 : 0;
  const int c2 = ctx.converted_components >= 3 ? 2 : 0;
  for (int r = 0; r < count; ++r) {
    const uint8_t* index = rows.component[0][r];
    uint8_t* out = w.row.data();
    for (int32_t x = 0; x < width; ++x, out += 3) {
      const uint8_t i = index[x];
      out[0] = map[0][i];
      out[1] = map[c1][i];
      out[2] = map[c2][i];
    }
    put_row(ctx, w);
  }
}

void set_colormap(DecodeContext& ctx, int16_t, ColorMap map) {
  Q0Writer& w = module_record<Q0Writer>(ctx);
  w.map = map;
  w.write_rows = map_rows;
}

}  // namespace

void install_q0_writer(DecodeContext& ctx, void (*open_output)(DecodeContext&)) {
  Q0Writer& w = make_module_record<Q0Writer>(ctx);
  w.open_output = open_output;
  w.set_colormap = set_colormap;
  w.write_rows = write_rows;
  w.close_output = flush_output_file;
}

std::string header_path(const std::string& output_name, const char* extension) {
  return with_extension(output_name, extension);
}

void q0_open(DecodeContext& ctx, const Q0Header& header, const std::string& text) {
  std::string path = header_path(output_name, header.extension);
  std::FILE* file = dos_open(path.c_str(), "wb");
  if (file == nullptr) {
    // Printed as it is, not through the reporter: the text has its newline.
    console_write(stderr, header.open_failure);
    std::exit(1);
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  module_record<Q0Writer>(ctx).row.assign(static_cast<size_t>(ctx.width) * 3, 0);
  progress_begin(ctx, header.title);
}
