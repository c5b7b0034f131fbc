// pxv's decoding onto the HPF board of the emulated machine (-H with -n: no
// key wait, no live view) on any bytes; see decode_driver.h for the
// options byte. The board display returns from close_output, so one
// process shows image after image, as one machine runs pxv again and
// again; each image gets a fresh record of the module.
#include "fuzz/decode_driver.h"
#include "fuzz/fuzz_support.h"
#include "platform/pc98/power_up.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  pc98::power_up();  // as pxv's main does
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_decode(OutputKind::HPF, data, size);
  return 0;
}
