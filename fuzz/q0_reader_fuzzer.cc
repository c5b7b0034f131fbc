// pxc's FAL or IPR reader (FUZZ_INSTALL names its installer) on raw RGB
// data with header files beside it. The input is framed:
//   byte 0: bit 0 a ".fal" header exists, bit 1 an ".ipr" one, bit 2 -X and
//           -Y are given, as two 16-bit signed values that follow;
//   then the header text's length (16 bits, little end first), the text,
//   which every header file present holds, and the data to the end.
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
  ReaderSettings settings;
  if (flags & 4) {
    settings.x_size = static_cast<int16_t>(in.le16());
    settings.y_size = static_cast<int16_t>(in.le16());
  }
  const std::string header = in.take(in.le16());
  const std::string base = scratch_dir() + "/in";
  put_scratch_file(base + ".fal", flags & 1, header);
  put_scratch_file(base + ".ipr", flags & 2, header);
  settings.input_name = base + ".q0";

  MemoryFile input(in.rest(), in.rest_size());
  fuzz_reader(FUZZ_INSTALL, input.get(), true, settings);
  return 0;
}
