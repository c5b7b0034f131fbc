#include "readers/q0_reader.h"

#include <algorithm>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "common/output_files.h"
#include "readers/core/read_context.h"
#include "readers/raw_rows.h"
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
// size. The header is closed before anything is judged, so that nothing
// stays open behind a run that ends by unwinding.
Q0HeaderSize read_header(std::FILE* header, Q0HeaderKind kind) {
  Q0HeaderSize size;
  size.kind = kind;
  char first_line[32];  // the rest of "F_ALL(V1.00)", through its line end
  size.sound = (kind != Q0HeaderKind::fal || (std::getc(header) == 'F' &&
                                              std::fgets(first_line, sizeof first_line, header) !=
                                                  nullptr)) &&
               read_size(header, size.width, size.height);
  std::fclose(header);
  return size;
}

void q0_read_row(ReadContext& ctx, RowBuffers rows) {
  split_rgb(module_record<Q0Reader>(ctx).raw_rows.next(ctx), rows, ctx.width);
}

void q0_close_input(ReadContext& ctx) { module_record<Q0Reader>(ctx).raw_rows.release(); }

}  // namespace

void install_q0_reader(ReadContext& ctx, void (*reader_open)(ReadContext&)) {
  Q0Reader& reader = make_module_record<Q0Reader>(ctx);
  reader.open_input = reader_open;
  reader.read_row = q0_read_row;
  reader.close_input = q0_close_input;
}

Q0HeaderSize read_q0_header(const std::string& input_name) {
  const std::pair<const char*, Q0HeaderKind> headers[] = {{".fal", Q0HeaderKind::fal},
                                                           {".ipr", Q0HeaderKind::ipr}};
  for (const auto& [extension, kind] : headers) {
    const std::string name = with_extension(input_name, extension);
    struct stat status;
    if (stat(name.c_str(), &status) != 0) continue;
    if (!S_ISREG(status.st_mode)) break;
    // An IPR header's first character is not tested.
    if (std::FILE* header = dos_open(name.c_str(), "rt")) return read_header(header, kind);
  }
  return {};
}

void q0_open_input(ReadContext& ctx, const Q0Input& input) {
  const ReaderSettings& settings = ctx.settings;
  const Q0HeaderSize header = read_q0_header(settings.input_name);
  release_file_pair();
  if (header.kind == Q0HeaderKind::none) {
    ctx.width = input.size_options && settings.x_size != 0 ? settings.x_size : 640;
    ctx.height = input.size_options && settings.y_size != 0 ? settings.y_size : 400;
  } else {
    if (!header.sound) ctx.errors->fail("Not a FAL file");
    ctx.width = header.width;
    ctx.height = header.height;
  }
  ctx.components = 3;
  ctx.color_space = ColorSpace::RGB;
  ctx.precision = 8;
  module_record<Q0Reader>(ctx).raw_rows.start(
      ctx.height, static_cast<size_t>(std::max(ctx.width, 0)) * 3, input.short_message);
  reader_opened(ctx, input.title);
}
