// Process-wide settings of the encoder, written while the options are read.
#pragma once

#include <cstdint>
#include <string>

struct ForcedFormat {
  bool targa = false;  // -T; wins over FAL and IPR
  bool fal = false;    // -F; wins over IPR
  bool ipr = false;    // -i
};

extern ForcedFormat forced_format;
// -X and -Y, 0 when not given; read only by the FAL reader. Kept at full
// width, so that a size too large for the library is refused by it rather
// than wrapped into a smaller one.
extern int32_t x_size;
extern int32_t y_size;
extern std::string input_name;  // the input file name as typed, whole
