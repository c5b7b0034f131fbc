// PPM output: a short ASCII header, then the samples of each row as it
// arrives, gray or R, G, B; colour indexes are looked up in the map, so the
// file never holds indexes.
#include "viewer/writers/ppm_writer.h"

#include "viewer/core/progress.h"
#include "viewer/core/row_packer.h"
#include "viewer/writers/output_file.h"

namespace {

struct PpmWriter : OutputModule {
  RowPacker packer;
  bool marks = true;  // colour-mapped rows get no progress marks
};

SampleOrder file_order(const DecodeContext& ctx) {
  return ctx.output_space == ColorSpace::Grayscale ? one_sample : rgb_order;
}

void ppm_open_output(DecodeContext& ctx) {
  const char* magic = ctx.output_space == ColorSpace::Grayscale ? "P5"
                      : ctx.output_space == ColorSpace::RGB     ? "P6"
                                                                : nullptr;
  if (magic == nullptr) ctx.errors->fail("PPM output must be grayscale or RGB");
  std::fprintf(ctx.out_file, "%s\n%ld %ld\n%d\n", magic, static_cast<long>(ctx.width),
               static_cast<long>(ctx.height), 255);
  module_record<PpmWriter>(ctx).packer.use_planes(ctx.width, file_order(ctx));
  progress_begin(ctx, "\r\nJPEG ==> PPM\r\n");
}

void ppm_set_colormap(DecodeContext& ctx, int16_t, ColorMap map) {
  PpmWriter& w = module_record<PpmWriter>(ctx);
  w.packer.use_map(ctx.width, file_order(ctx), map.component);
  w.marks = false;
}

void ppm_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  PpmWriter& w = module_record<PpmWriter>(ctx);
  put_packed_rows(ctx, w.packer, count, rows, w.marks);
}

}  // namespace

void select_ppm_writer(DecodeContext& ctx) {
  PpmWriter& w = make_module_record<PpmWriter>(ctx);
  w.open_output = ppm_open_output;
  w.set_colormap = ppm_set_colormap;
  w.write_rows = ppm_write_rows;
  w.close_output = flush_output_file;
}
