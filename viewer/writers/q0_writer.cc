// Q0 rows from every kind of decoded row: RGB as it is, gray three times,
// CMYK's first three components, and colour indexes through the map.
#include "viewer/writers/q0_writer.h"

#include <cstdlib>

#include "common/output_files.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_path.h"
#include "viewer/core/progress.h"
#include "viewer/core/row_packer.h"
#include "viewer/writers/output_file.h"

namespace {

struct Q0Writer : OutputModule {
  RowPacker packer;
  bool marks = true;  // colour-mapped rows get no progress marks
};

void q0_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  Q0Writer& w = module_record<Q0Writer>(ctx);
  put_packed_rows(ctx, w.packer, count, rows, w.marks);
}

// A gray map gives all three samples from its one component.
void q0_set_colormap(DecodeContext& ctx, int16_t, ColorMap map) {
  Q0Writer& w = module_record<Q0Writer>(ctx);
  w.packer.use_map(ctx.width, ctx.converted_components >= 3 ? rgb_order : gray_as_rgb,
                   map.component);
  w.marks = false;
}

}  // namespace

void install_q0_writer(DecodeContext& ctx, void (*writer_open)(DecodeContext&)) {
  Q0Writer& w = make_module_record<Q0Writer>(ctx);
  w.open_output = writer_open;
  w.set_colormap = q0_set_colormap;
  w.write_rows = q0_write_rows;
  w.close_output = flush_output_file;
}

std::string header_path(const std::string& output_name, const char* extension) {
  return with_extension(output_name, extension);
}

void q0_open_output(DecodeContext& ctx, const Q0Header& header, const std::string& text) {
  std::string path = header_path(ctx.settings.output_name, header.extension);
  // The header is an output of the run like the data: put in place with
  // them, after them, and closed (and checked once more) then.
  std::FILE* file = open_run_output(path.c_str());
  if (file == nullptr) {
    // Printed as it is, not through the reporter: the text has its newline.
    console_write(stderr, header.open_failure);
    std::exit(1);
  }
  // A header that never reached its file is a failed run, as for the data.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0 ||
      std::ferror(file))
    ctx.errors->fail("Output file write error");
  // Gray rows give all three samples; of CMYK the first three components go.
  module_record<Q0Writer>(ctx).packer.use_planes(
      ctx.width, ctx.delivered_components == 1 ? gray_as_rgb : rgb_order);
  progress_begin(ctx, header.title);
}
