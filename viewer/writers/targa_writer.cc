// Targa output: an 18-byte header, for colour-mapped output the map in
// B, G, R order, then the rows as they arrive: gray values, indexes, or
// B, G, R pixels. A colour-mapped header needs the number of colours, so it
// waits for set_colormap; gray output with -q stays gray, the indexes
// translated through the map.
#include "viewer/writers/targa_writer.h"

#include "viewer/core/progress.h"
#include "viewer/core/row_packer.h"
#include "viewer/writers/output_file.h"

namespace {

struct TargaWriter : OutputModule {
  RowPacker packer;
};

// colors is 0 for the kinds without a colour map.
void targa_header(DecodeContext& ctx, uint8_t image_type, int colors, uint8_t depth) {
  const uint32_t width = static_cast<uint32_t>(ctx.width);    // low 16 bits kept
  const uint32_t height = static_cast<uint32_t>(ctx.height);
  const uint8_t header[18] = {
      0,
      static_cast<uint8_t>(colors > 0 ? 1 : 0),
      image_type,
      0, 0,  // first colour map index
      static_cast<uint8_t>(colors), static_cast<uint8_t>(colors >> 8),
      static_cast<uint8_t>(colors > 0 ? 24 : 0),
      0, 0, 0, 0,  // origin
      static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
      static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
      depth,
      0x20,  // top-left origin, no attribute bits
  };
  if (std::fwrite(header, 1, sizeof header, ctx.out_file) != sizeof header)
    ctx.errors->fail("Could not write Targa header");
}

void targa_open_output(DecodeContext& ctx) {
  if (ctx.output_space == ColorSpace::Grayscale)
    targa_header(ctx, 3, 0, 8);
  else if (ctx.output_space != ColorSpace::RGB)
    ctx.errors->fail("Targa output must be grayscale or RGB");
  else if (!ctx.map_colors)
    targa_header(ctx, 2, 0, 24);
  // Gray values or colour indexes go as they are; Targa pixels are B, G, R.
  module_record<TargaWriter>(ctx).packer.use_planes(
      ctx.width, ctx.delivered_components == 1 ? one_sample : bgr_order);
  progress_begin(ctx, "\r\nJPEG ==> TARGA\r\n");
}

void targa_set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  if (ctx.output_space == ColorSpace::Grayscale) {
    // Gray output with -q: the file holds the gray values, not the indexes.
    module_record<TargaWriter>(ctx).packer.use_map(ctx.width, one_sample, map.component);
    return;
  }
  if (colors > 256) ctx.errors->fail("Too many colors for Targa output");
  targa_header(ctx, 1, colors, 8);
  uint8_t entries[3 * 256];
  for (int i = 0; i < colors; ++i) {
    entries[i * 3] = map.component[2][i];
    entries[i * 3 + 1] = map.component[1][i];
    entries[i * 3 + 2] = map.component[0][i];
  }
  std::fwrite(entries, 1, static_cast<size_t>(colors) * 3, ctx.out_file);
}

void targa_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  put_packed_rows(ctx, module_record<TargaWriter>(ctx).packer, count, rows, true);
}

}  // namespace

void select_targa_writer(DecodeContext& ctx) {
  TargaWriter& w = make_module_record<TargaWriter>(ctx);
  w.open_output = targa_open_output;
  w.set_colormap = targa_set_colormap;
  w.write_rows = targa_write_rows;
  w.close_output = flush_output_file;
}
