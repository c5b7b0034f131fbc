// The encoder's settings: written while the options are read, then read by
// the front end and the input modules. The run's context holds them
// (EncodeContext::settings), so a second run in the same process starts
// from the defaults.
#pragma once

#include <cstdint>
#include <string>

struct ForcedFormat {
  bool targa = false;  // -T; wins over FAL and IPR
  bool fal = false;    // -F; wins over IPR
  bool ipr = false;    // -i
};

struct EncoderSettings {
  ForcedFormat forced_format;
  // -X and -Y, 0 when not given; read only by the FAL reader. Kept at full
  // width, so that a size too large for the library is refused by it rather
  // than wrapped into a smaller one.
  int32_t x_size = 0;
  int32_t y_size = 0;
  std::string input_name;  // the input file name as typed, whole
  // Off when the picture goes to standard output (common/progress_stream.h).
  bool progress_shown = true;
};
