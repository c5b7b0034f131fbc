// pxc's PPM reader on any bytes.
#include "readers/ppm_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reader_driver.h"

// libFuzzer calls this once before the first input, so fail already throws when the reader first
// runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile input(data, size);
  fuzz_reader(install_ppm_reader, input.get());
  return 0;
}
