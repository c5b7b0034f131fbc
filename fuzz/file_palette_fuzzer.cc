// The palette reader of pxv -c on any bytes: a MAG, GIF or PNG file's front
// read as far as its palette.
#include "fuzz/fuzz_support.h"
#include "readers/file_palette.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile input(data, size);
  ErrorReporter reporter;
  uint64_t full_image_bytes = 0;
  RunArena arena;
  ReadContext ctx;
  ctx.arena = &arena;
  ctx.full_image_bytes = &full_image_bytes;
  ctx.errors = &reporter;
  ctx.in_file = input.get();
  try {
    const PaletteOfFile palette = read_file_palette(ctx);
    if (palette.colors.size() > 256) __builtin_trap();  // more than any of the formats holds
  } catch (const FuzzStop&) {
  }
  return 0;
}
