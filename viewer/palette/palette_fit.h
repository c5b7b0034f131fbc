// Palette fitting for colour-mapped output (MAG): a palette fitted to the
// picture's colour histogram by k-means rounds, for 16-colour files on the
// levels the PC-9801's analog palette shows (4 bits a gun, stored as
// v * 17), then the picture mapped to it (palette_mapper.h).
//
// Order of use: plan_palette on the picture's rows (kept whole, 3 bytes a
// pixel: the palette needs every colour before the first index), then map
// every row, top to bottom, with the plan's PaletteMapper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/palette/palette_color.h"
#include "viewer/palette/palette_mapper.h"

class WorkThreads;

// A picture's colours counted in cells of the 4-bit levels (the colours
// whose nearest levels are the same) and, for fits of more than 16 colours,
// in finer cells of 5, 6 and 5 bits of red, green and blue; each cell with
// the sum of its pixels' colours, so that it stands for the mean of what
// fell into it. 128 KiB, with the fine cells 2 MiB more, whatever the
// picture's size.
class ColorHistogram {
 public:
  struct Cell {
    uint64_t count = 0;
    uint64_t sum[3] = {};
  };
  static constexpr int cells = 1 << 16;
  static constexpr int level_cells = 1 << 12;
  static int cell_of(const uint8_t* rgb) { return (rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3; }
  static int level_cell_of(const uint8_t* rgb) {
    return (rgb[0] + 8) / 17 << 8 | (rgb[1] + 8) / 17 << 4 | (rgb[2] + 8) / 17;
  }

  explicit ColorHistogram(bool fine = true) : cells_(fine ? cells : 0), level_cells_(level_cells) {}
  // count interleaved R, G, B pixels.
  void add(const uint8_t* rgb, size_t count);
  void merge(const ColorHistogram& other);
  // The fine cells, or the level cells when there are none.
  const std::vector<Cell>& cell_data() const { return cells_.empty() ? level_cells_ : cells_; }
  const std::vector<Cell>& level_data() const { return level_cells_; }

 private:
  std::vector<Cell> cells_;
  std::vector<Cell> level_cells_;
};

// The histogram of count pixels (fine: with the fine cells), counted on the
// threads for a large picture.
ColorHistogram count_colors(const uint8_t* rgb, size_t count, bool fine, WorkThreads& threads);

// The picture's different colours in the order met, or none when it has
// more than limit.
std::vector<PaletteColor> exact_colors(const uint8_t* rgb, size_t count, int limit);

// The palette for the histogram's picture, to be mapped without dithering:
// at most colors entries, every gun a multiple of 17 with pc98_levels.
// The rounds find nearest colours on the threads when given.
std::vector<PaletteColor> fit_palette(const ColorHistogram& histogram, int colors, bool pc98_levels,
                                      WorkThreads* threads = nullptr);

// The steps of the fit, for measuring them apart.
//
// Each weighs a cell by its pixel count to weight_power: 1 fits the
// picture's mean squared error; below 1 rare colours gain, and the palette
// spreads towards the edges of the picture's colours.
//
// Median cut: the box of cells with the largest squared error split at the
// weighted median of its widest axis, until there are colors boxes; each
// box's mean is a colour.
std::vector<PaletteColor> median_cut_palette(const ColorHistogram& histogram, int colors,
                                             double weight_power = 1);
// Farthest first: the histogram's mean, then again and again the cell that
// costs most where it is.
std::vector<PaletteColor> farthest_first_palette(const ColorHistogram& histogram, int colors,
                                                 double weight_power = 1);
// At most rounds Lloyd rounds: every cell goes to its nearest colour, every
// colour moves to the mean of its cells (onto the nearest multiple of 17 a
// gun with pc98_levels: for a fixed assignment the best such colour); a
// colour left without cells takes the cell that costs most where it is.
// The rounds end early once the error falls by less than a thousandth.
// With pc98_levels the rounds run on free levels first and then on the
// 4-bit ones: rounding a free optimum lands far nearer a good 4-bit
// palette than rounding the start does. No rounds: only the rounding.
void refine_palette(const ColorHistogram& histogram, std::vector<PaletteColor>& palette,
                    bool pc98_levels, int rounds = 32, double weight_power = 1,
                    WorkThreads* threads = nullptr);
// A palette on 4-bit levels made fit for the picture: its colours different,
// each the nearest levels of some pixel (so that each is some pixel's
// nearest colour), the darkest and the brightest of those among them.
void settle_on_levels(const ColorHistogram& histogram, std::vector<PaletteColor>& palette);
// The mean squared error per sample of the cells' means mapped to their
// nearest colours, what the rounds lower (the spread inside a cell is the
// same for every palette and is left out).
double palette_error(const ColorHistogram& histogram, const std::vector<PaletteColor>& palette);

// The palette for a picture that is to be dithered, on the levels asked
// for: the one of several candidates (fitted from different starts and
// weights) whose dithered picture scores best, measured on bands of rows
// spread over the picture (rgb: width x height R, G, B pixels), the
// candidates on the threads.
//
// The palette that fits the colours best is not the best to dither with:
// the rounds pull every colour into the middle of its cluster, and what
// lies outside the colours the palette can mix is lost to the dither.
std::vector<PaletteColor> fit_dithered_palette(const ColorHistogram& histogram, int colors,
                                               bool pc98_levels, const uint8_t* rgb,
                                               int32_t width, int32_t height,
                                               WorkThreads& threads);

// The two PSNRs, in dB, of the picture dithered to palette against the
// picture, raw and after a 3x3 box on both (the local means, what the eye
// sees of a dither), on the bands fit_dithered_palette measures.
struct DitherScore {
  double raw = 0;
  double box = 0;
};
DitherScore dither_score(const std::vector<PaletteColor>& palette, const uint8_t* rgb,
                         int32_t width, int32_t height);

// What a picture is mapped with.
struct PalettePlan {
  std::vector<PaletteColor> palette;
  // false when the palette holds every colour of the picture: then it is
  // written exactly, whatever was asked.
  bool dither = true;
};

// The plan for a width x height picture of R, G, B pixels: a palette of at
// most colors entries (on 4-bit levels with pc98_levels). A picture whose
// colours the palette can hold keeps them; a gray one gets gray levels.
PalettePlan plan_palette(const uint8_t* rgb, int32_t width, int32_t height, int colors,
                         bool pc98_levels, bool dither, WorkThreads& threads);

// The plan for a picture of pixels R, G, B pixels mapped to a palette
// given whole (one that a set of pictures shares): dithered as asked,
// unless the palette holds every colour of the picture, which is then
// written exactly.
PalettePlan plan_given_palette(const uint8_t* rgb, size_t pixels,
                               const std::vector<PaletteColor>& palette, bool dither);
