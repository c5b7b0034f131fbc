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
extern int16_t x_size;  // -X, 0 when not given; read only by the FAL reader
extern int16_t y_size;  // -Y
extern std::string input_name;  // the input file name as typed, whole
