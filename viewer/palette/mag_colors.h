// The colours of a MAG file for a picture kept whole: the palette -M writes
// and each row's indexes. The MAG writer writes them into its file and the
// 16-colour screen (-A) shows them, so that the screen shows exactly what
// the file holds.
//
// One call once the picture's last row is in: the palette comes out first,
// then every row's indexes, top to bottom.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "viewer/palette/palette_color.h"

struct MagColors {
  // The palette's entries at most: up to 16 on the PC-9801's 4-bit levels
  // (a 16-colour file), 17 to 256 on free levels (a 256-colour file).
  int colors = 16;
  bool dither = true;  // -D: off, every pixel gets its nearest colour
  // A palette given whole (-c FILE), which a set of pictures shares: mapped
  // to as it stands, entry for entry, used or not; empty: one is fitted.
  std::vector<PaletteColor> shared;
};

// rgb: width x height R, G, B pixels. A picture whose colours the palette
// can hold keeps them, undithered; any other gets a palette fitted to it
// (or the shared one) and, unless asked otherwise, the dither. palette_out and row_out run on
// the caller's thread; the fit and the mapping use the processor's cores
// (at most eight threads), and what comes out is the same for any number.
void map_mag_colors(const uint8_t* rgb, int32_t width, int32_t height, const MagColors& asked,
                    const std::function<void(const std::vector<PaletteColor>& palette)>& palette_out,
                    const std::function<void(const uint8_t* indexes)>& row_out);
