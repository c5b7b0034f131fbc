#include "fuzz/reader_driver.h"

#include <memory>
#include <vector>

#include "common/jpeg_messages.h"
#include "common/memory_limit.h"
#include "fuzz/fuzz_support.h"

namespace {

// The sizes jpeg_start_compress refuses, which pxc never reads rows for.
bool library_takes(const EncodeContext& ctx) {
  const auto width = static_cast<JDIMENSION>(ctx.width);
  const auto height = static_cast<JDIMENSION>(ctx.height);
  if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return false;
  if (ctx.precision != 8) return false;
  return ctx.components == 1 || ctx.components == 3;
}

// Every row, into buffers exactly as wide as the image.
void read_rows_of(EncodeContext& ctx) {
  std::vector<std::unique_ptr<uint8_t[]>> planes;
  uint8_t* rows[3] = {};
  for (int c = 0; c < ctx.components; ++c) {
    planes.emplace_back(new uint8_t[ctx.width]);
    rows[c] = planes.back().get();
  }
  for (int32_t y = 0; y < ctx.height; ++y) ctx.module->read_row(ctx, rows);
}

void read_image(EncodeContext& ctx, bool read_rows) {
  ctx.module->open_input(ctx);
  if (read_rows && library_takes(ctx) &&
      static_cast<long>(ctx.width) * ctx.height <= fuzz_pixel_budget)
    read_rows_of(ctx);
  ctx.module->close_input(ctx);
}

}  // namespace

void fuzz_reader(void (*install)(EncodeContext&), std::FILE* input, bool read_rows,
                 const EncoderSettings& settings) {
  jpeg_compress_struct cinfo;
  JpegMessages messages;
  ErrorReporter reporter;
  cinfo.err = attach_jpeg_messages(messages, reporter, 0);
  jpeg_create_compress(&cinfo);
  limit_library_memory(reinterpret_cast<j_common_ptr>(&cinfo));

  EncodeContext ctx;
  ctx.errors = &reporter;
  ctx.in_file = input;
  ctx.settings = settings;
  ctx.jpeg = &cinfo;
  try {
    install(ctx);
    read_image(ctx, read_rows);
  } catch (const FuzzStop&) {
  }
  // The module's record goes with ctx, whatever the run left in it.
  jpeg_destroy_compress(&cinfo);
}
