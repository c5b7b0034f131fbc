// Mapping rows of R, G, B pixels to a palette's indexes, for colour-mapped
// output (MAG): the nearest colour, or Floyd-Steinberg error diffusion that
// leaves alone the pixels the palette already holds.
//
// Order of use: one PaletteMapper for a picture, map_row for every row, top
// to bottom (restart between separate runs of rows).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "viewer/palette/palette_color.h"

class WorkThreads;

// How close a pixel must be, on every gun, to a palette colour to count as
// that colour: the noise a JPEG leaves on flat colour. Measured through
// pxv -P on flat-colour artwork (eight colours on 4-bit levels, quality 92):
// 4 or more pixels from an edge, 99.0 % of the pixels lie within 4 of their
// colour at 4:4:4 and 98.9 % within 6 at 4:2:0, 99.6 % within 7. Most of
// it is not ringing but the inverse DCT's DC gain, which moves a flat area
// by up to 4 away from mid-gray. 7 is also the most that keeps the cubes
// around neighbouring 4-bit levels (17 apart) from touching.
constexpr int held_colour_noise = 7;

// Maps rows to indexes. With dithering, each pixel's error (what it wanted
// less the colour it got) goes to its unmapped neighbours, 7/16 ahead, 3/16,
// 5/16 and 1/16 on the next row, left to right and right to left on
// alternate rows. Only a share of it, capped: the whole error, uncapped,
// smears far more noise than it mends, and where a colour lies outside what
// the palette can mix it piles up into streaks. A pixel within
// held_colour_noise of a palette colour is held: it is written as that
// colour, passes on nothing and takes in nothing, so flat colour the palette
// has is written without noise and error stops at its edges.
//
// Nearest colours come from a table of cells of 4 bits a gun, each with
// the few colours that can be nearest to some point of it, built as
// cells are met; the colour found is the first of the nearest.
class PaletteMapper {
 public:
  struct Dither {
    int share_16ths = 12;  // of each error passed on
    int error_cap = 64;    // a sample, before the share
    int held_noise = held_colour_noise;  // -1: no pixel held
    // Of the picture, held near colours that are not flat colour at most.
    double shade_share = 0.4;
  };
  // What suits the palette. Measured on 16 photos at 640x400 against the
  // plain decode: 12/16 of the error gave raw PSNR and SSIM well above the
  // whole error's (0.5 dB, 0.03) for 0.4 dB of 3x3-box PSNR. Gray levels lie
  // 17 apart on the one line of a gray picture's colours, where every error
  // is small: there 14/16 keeps the local means closer, and so it does for
  // 256 colours, where besides no shade is held (a 256-colour palette lies
  // so close everywhere that any holding costs the local means).
  static Dither dither_for(const std::vector<PaletteColor>& palette);

  // dither false: every pixel gets its nearest colour.
  PaletteMapper(const std::vector<PaletteColor>& palette, int32_t width, bool dither,
                Dither settings);
  PaletteMapper(const std::vector<PaletteColor>& palette, int32_t width, bool dither)
      : PaletteMapper(palette, width, dither, dither_for(palette)) {}

  void map_row(const uint8_t* rgb, uint8_t* indexes);
  // With use_every_colour: each mapped row in turn, top to bottom, which
  // may then have one index changed.
  void settle_row(uint8_t* indexes);
  // The next row starts afresh, as the first one did: no error carried.
  void restart();
  // The nearest colour of an R, G, B colour.
  int nearest(int r, int g, int b) {
    const int shift = 8 - cell_bits_;
    const int cell = (r >> shift) << (2 * cell_bits_) | (g >> shift) << cell_bits_ | b >> shift;
    uint16_t only = only_[cell];
    if (only == unbuilt) only = build_cell(cell);
    if (only < listed) return only;
    const uint32_t slot = cells_[cell];
    return nearest_of(candidates_.data() + (slot >> 9), static_cast<int>(slot & 511), r, g, b);
  }
  // Until this is called every pixel within held_noise of a colour is held.
  // It looks at the picture (rgb: pixels R, G, B pixels) for the colours
  // that are flat colour there: most of the pixels around them sit tight
  // around one mean, as a JPEG leaves an area of one colour. Those are held
  // within held_noise. Pixels near the other colours are a photograph's
  // smooth shades, which the dither should mix: they are held only as near
  // as keeps at most two fifths of the picture held (in a gray picture's
  // full set of levels, within 7 would hold 7 pixels in 8, and the dither
  // would be gone).
  void find_flat_colours(const uint8_t* rgb, size_t pixels, WorkThreads& threads);
  // For a picture of height rows that map_row is to map whole: every colour
  // comes out at least once. The last pixel whose nearest colour it is takes
  // a colour the rows up to it have not used (one pixel, and one at most a
  // rounding away from what it wants).
  // The search runs on the threads for a palette on 4-bit levels.
  void use_every_colour(const uint8_t* rgb, int32_t height, WorkThreads& threads);
  // The cells of the table not yet built, at once, on the threads.
  void build_cells(WorkThreads& threads);

 private:
  static constexpr uint16_t listed = 0x100, unbuilt = 0xFFFF;

  uint16_t build_cell(int cell);
  void candidates_of(int cell, std::vector<uint8_t>& out) const;
  uint16_t set_cell(int cell, uint32_t start);
  int nearest_of(const uint8_t* list, int count, int r, int g, int b) const;
  int held(const uint8_t* rgb) {
    if (settings_.held_noise < 0) return -1;
    if (level_colour_.empty()) return held_near(rgb);
    const int k = level_colour_[level_cell(rgb)];
    return k >= 0 && std::max({off_level_[rgb[0]], off_level_[rgb[1]], off_level_[rgb[2]]}) <= held_noise_[k]
               ? k
               : -1;
  }
  int held_near(const uint8_t* rgb);
  void dither_row(const uint8_t* rgb, uint8_t* indexes);
  void keep_unused(uint8_t* indexes);
  void find_last_uses(const uint8_t* rgb, size_t pixels, std::vector<size_t>& last);
  int held_candidate(const uint8_t* rgb) {
    return level_colour_.empty() ? nearest(rgb[0], rgb[1], rgb[2]) : level_colour_[level_cell(rgb)];
  }
  int level_cell(const uint8_t* rgb) const {
    return level_of_[rgb[0]] << 8 | level_of_[rgb[1]] << 4 | level_of_[rgb[2]];
  }

  struct LastUse {
    int32_t row, column;
    uint8_t colour;
  };

  std::vector<PaletteColor> palette_;
  std::vector<int> held_noise_;  // by colour
  std::vector<std::pair<uint8_t, uint8_t>> by_red_;  // red and colour, in order of red
  // For a palette on 4-bit levels, by the nearest levels of a colour: the
  // palette colour there, or -1 (none is within the noise otherwise).
  std::vector<int16_t> level_colour_;
  int32_t width_;
  bool dither_;
  Dither settings_;
  bool left_to_right_ = true;
  // Error carried to this row and the next, 16 times the sample errors, one
  // pixel of margin on either side.
  std::vector<int32_t> errors_, next_errors_;
  // 4: few cells to build, and few colours near each, even for 256.
  int cell_bits_;
  // By cell: its one candidate, or listed, or unbuilt until first met; and
  // for a list, where it starts in candidates_ (above 9 bits) and how many
  // (below).
  std::vector<uint16_t> only_;
  std::vector<uint32_t> cells_;
  // By 8-bit value: its nearest 4-bit level, and how far it lies from it.
  uint8_t level_of_[256];
  uint8_t off_level_[256];
  std::vector<uint8_t> candidates_;
  // With use_every_colour: by row, bottom first, and the uses so far.
  std::vector<LastUse> last_uses_;
  std::vector<uint64_t> uses_;
  int32_t row_ = 0;
};

// Maps the height rows of a picture (rgb: R, G, B pixels, rows of the
// mapper's width) and hands each row's indexes to row_out, top first, on
// the caller's thread. With more than one thread the picture's bands are
// mapped side by side on threads of their own, ahead of row_out; what
// comes out is the same.
void map_picture(PaletteMapper& mapper, const uint8_t* rgb, int32_t width, int32_t height,
                 WorkThreads& threads, const std::function<void(const uint8_t* indexes)>& row_out);
