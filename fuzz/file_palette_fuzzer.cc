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
  LoneRead reading(reporter, input.get());
  try {
    const PaletteOfFile palette = read_file_palette(reading.ctx);
    if (palette.colors.size() > 256) __builtin_trap();  // more than any of the formats holds
  } catch (const FuzzStop&) {
  }
  return 0;
}
