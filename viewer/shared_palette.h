// -c FILE: the palette a set of MAG pictures shares, taken from a MAG, GIF
// or PNG file rather than fitted to each picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class ErrorReporter;

// The first entries of the palette of the file name, at most colors of
// them, for a MAG file of colors entries (16 or fewer: the PC-9801's 16-
// colour file; 17 to 256: a 256-colour one). Read before the run opens its
// input or output. A 16-colour file's palette comes back on v*17 levels (a
// gun stored as v*16 is taken as the same level). A file that cannot give
// them, and for a 16-colour file a palette off the PC-9801's 4-bit levels
// (a gun neither v*17 nor v*16), end the process with one line and status
// 2, as a command-line error; a damaged file too, after its reader's
// message.
std::vector<std::array<uint8_t, 3>> load_shared_palette(const char* program, const char* name,
                                                         int colors, ErrorReporter& errors);
