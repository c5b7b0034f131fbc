#include "encoder/readers/q0_reader.h"

#include <algorithm>
#include <climits>
#include <string>

#include "common/output_files.h"
#include "encoder/core/input_progress.h"
#include "encoder/readers/raw_rows.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

struct Q0Reader : InputModule {
  RawRowReader raw_rows;
};

int32_t size_value(long v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// The size line: width and height, the two fields after them (written as
// 0, never read back) and its line end, however the white space falls
// between them. A header without them all is cut short or no header, and
// says nothing sure about the data: "    8  4" may be the start of an
// 8 x 400 picture's.
bool read_size(std::FILE* header, int32_t& width, int32_t& height) {
  long w, h, third, fourth;
  if (std::fscanf(header, " %ld %ld %ld %ld", &w, &h, &third, &fourth) != 4) return false;
  int c;
  do c = std::getc(header);
  while (c == ' ' || c == '\t' || c == '\r');
  if (c != '\n') return false;
  width = size_value(w);
  height = size_value(h);
  return true;
}

// A ".fal" file starts with a line of its own ("F_ALL(V1.00)") before the
// size. The header is closed before any refusal, so that nothing stays
// open behind a run that ends by unwinding.
void read_header(EncodeContext& ctx, std::FILE* header, bool fal) {
  char first_line[32];  // the rest of "F_ALL(V1.00)", through its line end
  const bool sound = (!fal || (std::getc(header) == 'F' &&
                               std::fgets(first_line, sizeof first_line, header) != nullptr)) &&
                     read_size(header, ctx.width, ctx.height);
  std::fclose(header);
  if (!sound) ctx.errors->fail("Not a FAL file");
}

void q0_read_row(EncodeContext& ctx, RowBuffers rows) {
  split_rgb(module_record<Q0Reader>(ctx).raw_rows.next(ctx), rows, ctx.width);
}

void q0_close_input(EncodeContext& ctx) { module_record<Q0Reader>(ctx).raw_rows.release(); }

}  // namespace

void install_q0_reader(EncodeContext& ctx, void (*reader_open)(EncodeContext&)) {
  Q0Reader& reader = make_module_record<Q0Reader>(ctx);
  reader.open_input = reader_open;
  reader.read_row = q0_read_row;
  reader.close_input = q0_close_input;
}

void q0_open_input(EncodeContext& ctx, const Q0Input& input) {
  const EncoderSettings& settings = ctx.settings;
  if (std::FILE* fal = dos_open(with_extension(settings.input_name, ".fal").c_str(), "rt")) {
    read_header(ctx, fal, true);
  } else if (std::FILE* ipr = dos_open(with_extension(settings.input_name, ".ipr").c_str(), "rt")) {
    read_header(ctx, ipr, false);  // its first character is not tested
  } else {
    ctx.width = input.size_options && settings.x_size != 0 ? settings.x_size : 640;
    ctx.height = input.size_options && settings.y_size != 0 ? settings.y_size : 400;
  }
  release_file_pair();
  ctx.components = 3;
  ctx.color_space = ColorSpace::RGB;
  ctx.precision = 8;
  module_record<Q0Reader>(ctx).raw_rows.start(
      ctx.height, static_cast<size_t>(std::max(ctx.width, 0)) * 3, input.short_message);
  input_progress_begin(ctx, input.title);
}
