// The MAG decoder on any bytes, read through stdio as pxc reads its input,
// every row of the picture pulled. No pixel budget is needed: each unit of
// a row takes a flag A bit the file must hold, so the work grows with the
// input's size.
#include <vector>

#include "common/error_reporter.h"
#include "readers/mag_decoder.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile input(data, size);
  StdioByteSource source(input.get());
  ErrorReporter reporter;
  const MagFailure failure{
      [](void* context, const char* message) { static_cast<ErrorReporter*>(context)->fail(message); },
      &reporter};
  MagDecoder decoder(source, failure);
  try {
    decoder.open();
    std::vector<uint8_t> row(static_cast<size_t>(decoder.picture().width));
    for (int32_t y = 0; y < decoder.picture().height; ++y) decoder.read_row(row.data());
  } catch (const FuzzStop&) {
  }
  return 0;
}
