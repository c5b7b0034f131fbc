#include "viewer/writers/output_file.h"

#include <cstring>

#include "viewer/core/progress.h"

namespace {

// Narrow rows (a tall, thin picture's) go out a few at a time: a call of
// fwrite costs more than copying such a row.
constexpr size_t kGatheredBytes = 16 * 1024;
constexpr size_t kNarrowRow = kGatheredBytes / 16;

}  // namespace

void put_packed_rows(DecodeContext& ctx, RowPacker& packer, int16_t count, const RowBatch& rows,
                     bool marks) {
  const size_t bytes = packer.row_bytes();
  if (bytes > kNarrowRow) {
    for (int r = 0; r < count; ++r) {
      std::fwrite(packer.pack(rows, r), 1, bytes, ctx.out_file);
      if (marks) progress_mark(ctx, r);
    }
    return;
  }
  uint8_t gathered[kGatheredBytes];
  size_t held = 0;
  for (int r = 0; r < count; ++r) {
    if (held + bytes > sizeof gathered) {
      std::fwrite(gathered, 1, held, ctx.out_file);
      held = 0;
    }
    std::memcpy(gathered + held, packer.pack(rows, r), bytes);
    held += bytes;
    if (marks) progress_mark(ctx, r);
  }
  std::fwrite(gathered, 1, held, ctx.out_file);
}

void flush_output_file(DecodeContext& ctx) {
  std::fflush(ctx.out_file);
  if (std::ferror(ctx.out_file)) ctx.errors->fail("Output file write error");
}
