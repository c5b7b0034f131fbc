#include "fuzz/reader_driver.h"

#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

// Every row, into buffers exactly as wide as the image. reader_opened has
// refused the sizes neither program reads rows for.
void read_rows_of(ReadContext& ctx) {
  std::vector<std::unique_ptr<uint8_t[]>> planes;
  uint8_t* rows[3] = {};
  for (int c = 0; c < ctx.components; ++c) {
    planes.emplace_back(new uint8_t[ctx.width]);
    rows[c] = planes.back().get();
  }
  for (int32_t y = 0; y < ctx.height; ++y) ctx.module->read_row(ctx, rows);
}

void read_image(ReadContext& ctx, bool read_rows) {
  ctx.module->open_input(ctx);
  const bool usable = ctx.precision == 8 && (ctx.components == 1 || ctx.components == 3);
  if (read_rows && usable && static_cast<long>(ctx.width) * ctx.height <= fuzz_pixel_budget)
    read_rows_of(ctx);
  ctx.module->close_input(ctx);
}

}  // namespace

void fuzz_reader(void (*install)(ReadContext&), std::FILE* input, bool read_rows,
                 const ReaderSettings& settings) {
  ErrorReporter reporter;
  LoneRead reading(reporter, input);
  ReadContext& ctx = reading.ctx;
  ctx.settings = settings;
  try {
    install(ctx);
    read_image(ctx, read_rows);
  } catch (const FuzzStop&) {
  }
  // The reader's record goes with the arena, whatever the run left in it.
}
