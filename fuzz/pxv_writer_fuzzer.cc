// pxv's decoding into one file writer (FUZZ_OUTPUT_KIND names its output
// kind) on any bytes; see decode_driver.h for the options byte.
#include "fuzz/decode_driver.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_decode(OutputKind::FUZZ_OUTPUT_KIND, data, size);
  return 0;
}
