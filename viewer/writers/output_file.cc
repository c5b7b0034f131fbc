#include "viewer/writers/output_file.h"

#include "viewer/core/progress.h"

void put_packed_rows(DecodeContext& ctx, RowPacker& packer, int16_t count, const RowBatch& rows,
                     bool marks) {
  const size_t bytes = packer.row_bytes();
  for (int r = 0; r < count; ++r) {
    std::fwrite(packer.pack(rows, r), 1, bytes, ctx.out_file);
    if (marks) progress_mark(ctx, r);
  }
}

void flush_output_file(DecodeContext& ctx) {
  std::fflush(ctx.out_file);
  if (std::ferror(ctx.out_file)) ctx.errors->fail("Output file write error");
}
