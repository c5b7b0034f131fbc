// pxc's MAG reader on any bytes, as the compression drives it: beyond
// the decoder's own target, the palette, the 200-line rows given twice and
// the run's memory bound.
#include "readers/mag_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reader_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile input(data, size);
  fuzz_reader(install_mag_reader, input.get());
  return 0;
}
