#include "viewer/writers/output_file.h"

void flush_output_file(DecodeContext& ctx) {
  std::fflush(ctx.out_file);
  if (std::ferror(ctx.out_file)) ctx.errors->fail("Output file write error");
}
