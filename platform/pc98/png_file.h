// The monitor's pictures as PNG files (PC98_SNAPSHOT), through libpng,
// which is loaded the first time a picture is written: most runs write
// none, and linked in, libpng and zlib would be loaded at each start.
#pragma once

#include <cstdint>
#include <string>

namespace pc98 {

// Writes width x height pixels of 8-bit R, G, B to path; on failure false,
// and why in error.
bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height,
                   std::string& error);

}  // namespace pc98
