// The header files of raw RGB data as pxc's FAL and IPR readers read them:
// open_input only. Byte 0 picks the reader (bit 0: IPR) and the header file
// (bit 1: ".ipr", else ".fal"); the rest is the header's text.
#include "readers/fal_reader.h"
#include "readers/ipr_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reader_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes in(data, size);
  const uint8_t flags = in.byte();
  const std::string base = scratch_dir() + "/in";
  const std::string text = in.take(in.rest_size());
  put_scratch_file(base + ".fal", !(flags & 2), text);
  put_scratch_file(base + ".ipr", flags & 2, text);
  ReaderSettings settings;
  settings.input_name = base + ".q0";

  MemoryFile input(nullptr, 0);
  fuzz_reader(flags & 1 ? install_ipr_reader : install_fal_reader, input.get(), false, settings);
  return 0;
}
