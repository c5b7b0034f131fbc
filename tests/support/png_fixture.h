// PNG files of every colour type and bit depth, with and without
// transparency, interlaced or not, made by two independent coders (Pillow
// and ImageMagick) from samples chosen here; and the 8-bit pixels that each
// file stands for, worked out from those samples: round(255 v / max) for a
// sample v of an opaque pixel, round(255 (c a + max (max - a)) / max^2) for
// a sample c at alpha a (over white), the colour named by tRNS white.
#pragma once

#include <string>
#include <vector>

#include "tools/testcard.h"

struct PngCase {
  std::string what;
  std::string path;   // the file
  std::string error;  // why the file could not be made as asked, or empty
  Image pixels;       // gray (colour types 0 and 4) or RGB
};

// Makes every case's file in dir.
std::vector<PngCase> make_png_cases(const std::string& dir);
