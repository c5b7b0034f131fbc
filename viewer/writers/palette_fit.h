// Palette fitting and mapping for colour-mapped output (MAG): a palette
// fitted to the picture's colour histogram by k-means rounds from two
// starts, for 16-colour files on the levels the PC-9801's analog palette
// shows (4 bits a gun, stored as v * 17), then the picture's rows mapped to
// it with Floyd-Steinberg dithering (or none).
//
// Order of use: add every row to a ColorHistogram, fit_palette, then map
// every row, top to bottom, with one PaletteMapper. The picture's rows are
// needed twice, so the caller keeps them (3 bytes a pixel) in between.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using PaletteColor = std::array<uint8_t, 3>;  // red, green, blue

// A picture's colours counted in cells of 5, 6 and 5 bits of red, green and
// blue, each with the sum of its pixels' colours, so that a cell stands for
// the mean of what fell into it. 2 MiB whatever the picture's size.
class ColorHistogram {
 public:
  struct Cell {
    uint64_t count = 0;
    uint64_t sum[3] = {};
  };
  static constexpr int cells = 1 << 16;
  static int cell_of(const uint8_t* rgb) { return (rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3; }

  ColorHistogram() : cells_(cells) {}
  // count interleaved R, G, B pixels.
  void add(const uint8_t* rgb, size_t count);
  const std::vector<Cell>& cell_data() const { return cells_; }

 private:
  std::vector<Cell> cells_;
};

// The palette for the histogram's picture: at most colors entries (fewer
// when the picture has fewer colours), every gun a multiple of 17 with
// pc98_levels.
std::vector<PaletteColor> fit_palette(const ColorHistogram& histogram, int colors, bool pc98_levels);

// The steps of fit_palette, for measuring them apart.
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
// With pc98_levels the rounds run on free levels first and then on the
// 4-bit ones: rounding a free optimum lands far nearer a good 4-bit
// palette than rounding the start does. No rounds: only the rounding.
void refine_palette(const ColorHistogram& histogram, std::vector<PaletteColor>& palette,
                    bool pc98_levels, int rounds = 32, double weight_power = 1);
// The mean squared error per sample of the cells' means mapped to their
// nearest colours, what the rounds lower (the spread inside a cell is the
// same for every palette and is left out).
double palette_error(const ColorHistogram& histogram, const std::vector<PaletteColor>& palette);

// The palette for a picture that is to be dithered, on the levels asked
// for: the palette of several candidates (fit_palette's, and spread ones:
// cells weighted below their counts, fewer or no rounds) whose dithered
// picture scores best, measured on the picture itself (rgb: width x height
// R, G, B pixels), or on bands of rows spread over it when it is large.
//
// The palette that fits the colours best is not the best to dither with:
// the rounds pull every colour into the middle of its cluster, and what
// lies outside the colours the palette can mix is lost to the dither.
// The score is the 3x3-box PSNR (the local means, what the eye sees of a
// dither) plus half the raw PSNR (the noise).
std::vector<PaletteColor> fit_dithered_palette(const ColorHistogram& histogram, int colors,
                                               bool pc98_levels, const uint8_t* rgb,
                                               int32_t width, int32_t height);

// The two PSNRs, in dB, of the picture dithered to palette against the
// picture, on the rows fit_dithered_palette measures.
struct DitherScore {
  double raw = 0;
  double box = 0;
};
DitherScore dither_score(const std::vector<PaletteColor>& palette, const uint8_t* rgb,
                         int32_t width, int32_t height);

// The nearest 4-bit level of an 8-bit value, as v * 17.
inline uint8_t pc98_level(int value) { return static_cast<uint8_t>((value + 8) / 17 * 17); }

// Maps rows of R, G, B pixels to a palette's indexes: the nearest colour in
// plain RGB distance, with Floyd-Steinberg error diffusion when dithering,
// left to right and right to left on alternate rows. The error a pixel
// passes on is capped at error_cap a sample, and seven eighths of it are
// passed: the whole error, uncapped, smears far more noise, and where a
// colour lies outside what the palette can mix it piles up into streaks.
// (Measured on ten 640x400 photos with fitted 16-colour palettes on
// 4-bit levels, caps of 16 to 255 and shares of 0.7 to 1: a cap of 64
// with 7/8 gave a higher 3x3-box PSNR than 32 with the whole error on all
// ten, and a higher raw PSNR on eight; the other two lose 0.1 and 0.6 dB.)
class PaletteMapper {
 public:
  static constexpr int default_error_cap = 64;

  PaletteMapper(const std::vector<PaletteColor>& palette, int32_t width, bool dither,
                int error_cap = default_error_cap);
  void map_row(const uint8_t* rgb, uint8_t* indexes);
  // The next row starts afresh, as the first one did: no error carried.
  void restart();

 private:
  int nearest(const int* rgb);
  const std::vector<uint8_t>& candidates(int cell);

  // Up to this many colours a search of them all is cheaper than the
  // lists of candidates by cell; it finds the same colour (the first of
  // the nearest).
  static constexpr size_t direct_search_colors = 16;

  std::vector<PaletteColor> palette_;
  int32_t width_;
  bool dither_;
  int error_cap_;
  bool left_to_right_ = true;
  // Error carried to this row and the next: 16 times the sample errors, one
  // pixel of margin on either side.
  std::vector<int32_t> errors_, next_errors_;
  // By histogram cell, built when first needed: the colours that can be
  // nearest to some point of the cell (for larger palettes only).
  std::vector<std::vector<uint8_t>> cell_candidates_;
  std::vector<bool> cell_ready_;
};
