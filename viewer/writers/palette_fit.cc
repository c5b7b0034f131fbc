// Palette fitting: the histogram, the two starts, the k-means (Lloyd)
// rounds, and the mapping of rows. Distances are plain squared differences
// of R, G and B: the error the palette is fitted for is the picture's mean
// squared error.
#include "viewer/writers/palette_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A colour and how much it counts. In lloyd_rounds the same struct is an accumulator: mean then
// holds weighted sums, which become a mean only when divided by weight.
struct WeightedColor {
  double weight;
  double mean[3];
};

// The filled cells, each weighing its pixel count to weight_power: below 1
// rare colours count for more than their share.
std::vector<WeightedColor> filled_cells(const ColorHistogram& histogram, double weight_power = 1) {
  std::vector<WeightedColor> filled;
  for (const ColorHistogram::Cell& cell : histogram.cell_data()) {
    if (cell.count == 0) continue;
    const double n = static_cast<double>(cell.count);
    // With a power of 0.5, cells of 10000 and 100 pixels weigh 100 and 10, so a ratio of 100 to 1
    // shrinks to 10 to 1. The mean below still divides by the true count, because the power
    // changes a cell's influence and not its colour.
    const double w = weight_power == 1 ? n : std::pow(n, weight_power);
    filled.push_back({w,
                      {static_cast<double>(cell.sum[0]) / n, static_cast<double>(cell.sum[1]) / n,
                       static_cast<double>(cell.sum[2]) / n}});
  }
  return filled;
}

// The squared distance, without the root: the order is the same, and the squares are what the
// error sums need.
double distance(const double* a, const PaletteColor& b) {
  const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The nearest colour and its distance.
std::pair<size_t, double> nearest(const double* color, const std::vector<PaletteColor>& palette) {
  // Equal distances keep the lower index. An empty palette would give index 0, so callers that use
  // the index must have at least one colour.
  size_t best = 0;
  double best_distance = std::numeric_limits<double>::max();
  for (size_t i = 0; i < palette.size(); ++i) {
    const double d = distance(color, palette[i]);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return {best, best_distance};
}

// On PC-98 levels 25 becomes 17 (25 / 17 is 1.47) and 26 becomes 34 (1.53); the clamp to 15 makes
// 255 the top level.
uint8_t to_level(double value, bool pc98_levels) {
  if (!pc98_levels) return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
  // The nearest multiple of 17 to the exact mean, not to its rounding.
  return static_cast<uint8_t>(std::clamp(std::lround(value / 17.0), 0L, 15L) * 17);
}

PaletteColor color_at(const double* mean, bool pc98_levels) {
  return {to_level(mean[0], pc98_levels), to_level(mean[1], pc98_levels),
          to_level(mean[2], pc98_levels)};
}

// Each round assigns the cells to their nearest colours, then moves each colour to the weighted
// mean of its cells. It works on histogram cells, not pixels, so its time doesn't grow with the
// picture beyond the number of filled cells. Both filled and palette must hold something: the
// takeover of unused colours indexes the largest cost without a check.
void lloyd_rounds(const std::vector<WeightedColor>& filled, std::vector<PaletteColor>& palette,
                  bool pc98_levels, int rounds) {
  std::vector<double> cost(filled.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<WeightedColor> sums(palette.size(), WeightedColor{0, {0, 0, 0}});
    for (size_t i = 0; i < filled.size(); ++i) {
      const auto [best, d] = nearest(filled[i].mean, palette);
      // Costs are measured against the palette as it stood at the start of the round; the moves
      // below don't update them, apart from the cells that are taken over.
      cost[i] = d * filled[i].weight;
      WeightedColor& s = sums[best];
      s.weight += filled[i].weight;
      for (int c = 0; c < 3; ++c) s.mean[c] += filled[i].weight * filled[i].mean[c];
    }
    bool moved = false;
    for (size_t k = 0; k < palette.size(); ++k) {
      PaletteColor next;
      if (sums[k].weight > 0) {
        double mean[3];
        for (int c = 0; c < 3; ++c) mean[c] = sums[k].mean[c] / sums[k].weight;
        next = color_at(mean, pc98_levels);
      } else {
        // A colour nobody uses takes the cell that costs most, which then
        // costs nothing.
        const size_t worst =
            static_cast<size_t>(std::max_element(cost.begin(), cost.end()) - cost.begin());
        // Each cell left already matches its colour exactly, so a move would gain nothing and the
        // unused colour stays as it is.
        if (cost[worst] == 0) continue;
        next = color_at(filled[worst].mean, pc98_levels);
        // Without this, a second unused colour in the same round would take the same cell and
        // become a duplicate.
        cost[worst] = 0;
      }
      // Colours are compared after rounding, so moves too small to change a byte, or a level,
      // count as none.
      if (next != palette[k]) {
        palette[k] = next;
        moved = true;
      }
    }
    // An unchanged palette would lead to the same assignment and the same means again, so the
    // remaining rounds are skipped.
    if (!moved) break;
  }
}

// --- Median cut ---------------------------------------------------------------

struct Box {
  // Indexes rather than copies, so sorting and splitting a box moves only small integers. weight,
  // sum and squares must match this list; make_box computes them afresh after each split.
  std::vector<uint32_t> cells;  // into the filled cells
  double weight = 0;
  double sum[3] = {};
  double squares[3] = {};
  // The weighted squared deviation from the box's mean, summed over the channels, from the running
  // sums alone. Two cells of weight 1 at 10 and 20 in one channel give 500 - 30 * 30 / 2 = 50,
  // which is 25 + 25. The division needs a box with at least one cell.
  double error() const {
    double e = 0;
    for (int c = 0; c < 3; ++c) e += squares[c] - sum[c] * sum[c] / weight;
    return e;
  }
};

Box make_box(const std::vector<WeightedColor>& filled, std::vector<uint32_t> cells) {
  Box box;
  box.cells = std::move(cells);
  for (uint32_t i : box.cells) {
    box.weight += filled[i].weight;
    for (int c = 0; c < 3; ++c) {
      box.sum[c] += filled[i].weight * filled[i].mean[c];
      box.squares[c] += filled[i].weight * filled[i].mean[c] * filled[i].mean[c];
    }
  }
  return box;
}

}  // namespace

// Adds to what the cells already hold, so a picture can come in pieces. The sums take the full
// 8-bit values, so a cell's mean is that of its pixels and not the centre of the cell.
void ColorHistogram::add(const uint8_t* rgb, size_t count) {
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    Cell& cell = cells_[cell_of(rgb)];
    ++cell.count;
    cell.sum[0] += rgb[0];
    cell.sum[1] += rgb[1];
    cell.sum[2] += rgb[2];
  }
}

// Starts from one box with all the filled cells and keeps splitting the box with the largest
// error. It returns fewer than colors entries when no box is left to split, and none for an empty
// histogram.
std::vector<PaletteColor> median_cut_palette(const ColorHistogram& histogram, int colors,
                                             double weight_power) {
  const std::vector<WeightedColor> filled = filled_cells(histogram, weight_power);
  std::vector<PaletteColor> palette;
  if (filled.empty()) return palette;
  std::vector<uint32_t> all(filled.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<Box> boxes;
  boxes.push_back(make_box(filled, std::move(all)));
  while (static_cast<int>(boxes.size()) < colors) {
    // The number of boxes marks that none was found. The strict comparison with 0 passes over
    // boxes without error, and the size test those of one cell, which can't be split.
    size_t worst = boxes.size();
    double worst_error = 0;
    for (size_t b = 0; b < boxes.size(); ++b)
      if (boxes[b].cells.size() > 1 && boxes[b].error() > worst_error) {
        worst_error = boxes[b].error();
        worst = b;
      }
    if (worst == boxes.size()) break;  // every box is one colour
    Box& box = boxes[worst];
    // The split runs across the channel with the largest weighted spread, not the largest range,
    // so a few stray cells don't decide it; a tie goes to the earlier channel.
    int axis = 0;
    double widest = -1;
    for (int c = 0; c < 3; ++c) {
      const double spread = box.squares[c] - box.sum[c] * box.sum[c] / box.weight;
      if (spread > widest) {
        widest = spread;
        axis = c;
      }
    }
    std::sort(box.cells.begin(), box.cells.end(), [&](uint32_t a, uint32_t b) {
      return filled[a].mean[axis] < filled[b].mean[axis];
    });
    // The weighted median, with a cell on either side.
    size_t split = 1;
    // Cells join the lower half while it stays within half the weight. Weights 1, 1, 1, 5 have a
    // half of 4 and split into three cells and one. Weights 5, 1, 1 split after the first, since
    // split starts at 1; the loop's first condition leaves at least one cell above.
    double below = filled[box.cells[0]].weight;
    while (split + 1 < box.cells.size() && below + filled[box.cells[split]].weight <= box.weight / 2)
      below += filled[box.cells[split++]].weight;
    // Copied before the resize cuts these cells off.
    std::vector<uint32_t> upper(box.cells.begin() + static_cast<long>(split), box.cells.end());
    box.cells.resize(split);
    box = make_box(filled, std::move(box.cells));
    // box refers into boxes, and push_back may move the elements, so box must not be used after
    // this.
    boxes.push_back(make_box(filled, std::move(upper)));
  }
  for (const Box& box : boxes) {
    const double mean[3] = {box.sum[0] / box.weight, box.sum[1] / box.weight, box.sum[2] / box.weight};
    // Full 8-bit colours even when the palette is meant for PC-98 levels; refine_palette does the
    // snapping.
    palette.push_back(color_at(mean, false));
  }
  return palette;
}

// Starts from the weighted mean of the whole picture and then adds, one at a time, the cell the
// palette so far serves worst. Unlike the averages of median cut, this gives small but distant
// colours an entry of their own.
std::vector<PaletteColor> farthest_first_palette(const ColorHistogram& histogram, int colors,
                                                 double weight_power) {
  const std::vector<WeightedColor> filled = filled_cells(histogram, weight_power);
  std::vector<PaletteColor> palette;
  if (filled.empty()) return palette;
  // The box serves only for its sums, which give the overall mean.
  const Box all = [&] {
    std::vector<uint32_t> cells(filled.size());
    for (uint32_t i = 0; i < cells.size(); ++i) cells[i] = i;
    return make_box(filled, std::move(cells));
  }();
  const double mean[3] = {all.sum[0] / all.weight, all.sum[1] / all.weight, all.sum[2] / all.weight};
  palette.push_back(color_at(mean, false));
  std::vector<double> cost(filled.size());
  // cost holds each cell's weighted distance to its nearest colour so far. A new colour can only
  // lower it, so the loop below compares with that colour alone and not with the whole palette
  // again.
  for (size_t i = 0; i < filled.size(); ++i) cost[i] = filled[i].weight * distance(filled[i].mean, palette[0]);
  while (static_cast<int>(palette.size()) < colors) {
    const size_t worst = static_cast<size_t>(std::max_element(cost.begin(), cost.end()) - cost.begin());
    // All cells are matched exactly, so the palette ends with fewer than colors entries.
    if (cost[worst] == 0) break;
    palette.push_back(color_at(filled[worst].mean, false));
    for (size_t i = 0; i < filled.size(); ++i)
      cost[i] = std::min(cost[i], filled[i].weight * distance(filled[i].mean, palette.back()));
  }
  return palette;
}

void refine_palette(const ColorHistogram& histogram, std::vector<PaletteColor>& palette,
                    bool pc98_levels, int rounds, double weight_power) {
  if (palette.empty()) return;
  // No rounds means the start's colours are kept, only moved to the levels where those are asked
  // for.
  if (rounds == 0) {
    if (pc98_levels)
      for (PaletteColor& c : palette)
        for (uint8_t& v : c) v = pc98_level(v);
    return;
  }
  const std::vector<WeightedColor> filled = filled_cells(histogram, weight_power);
  if (filled.empty()) return;
  // The first pass runs at full precision even for PC-98 levels. On steps of 17 a mean has to pass
  // the midpoint between two levels before its colour moves at all, so rounds begun there would
  // tend to stop early.
  lloyd_rounds(filled, palette, false, rounds);
  if (!pc98_levels) return;
  // Snapped before the second pass, so that its first assignment uses colours the palette can
  // really have. It also covers a colour that lloyd_rounds leaves alone because nobody uses it,
  // which would otherwise stay between levels.
  for (PaletteColor& c : palette)
    for (uint8_t& v : c) v = pc98_level(v);
  lloyd_rounds(filled, palette, true, rounds);
}

// The mean squared error per sample, hence the 3, with cells weighted by their true counts
// whatever power the fit used. Each cell is measured at its mean, so the spread of pixels within a
// cell is not included.
double palette_error(const ColorHistogram& histogram, const std::vector<PaletteColor>& palette) {
  double error = 0, weight = 0;
  for (const WeightedColor& cell : filled_cells(histogram)) {
    error += cell.weight * nearest(cell.mean, palette).second;
    weight += cell.weight;
  }
  // An empty histogram scores 0, which lets fit_palette accept the empty palette it gets for one.
  return weight > 0 ? error / (3 * weight) : 0;
}

// Either start can end in the poorer local optimum (measured on photos,
// each wins on some); the rounds are cheap, so both are run.
std::vector<PaletteColor> fit_palette(const ColorHistogram& histogram, int colors, bool pc98_levels) {
  std::vector<PaletteColor> best;
  double best_error = std::numeric_limits<double>::max();
  for (auto start : {median_cut_palette, farthest_first_palette}) {
    std::vector<PaletteColor> palette = start(histogram, colors, 1);
    refine_palette(histogram, palette, pc98_levels);
    const double error = palette_error(histogram, palette);
    // The strict comparison keeps the median cut result on a tie, as it runs first.
    if (error < best_error) {
      best_error = error;
      best = std::move(palette);
    }
  }
  return best;
}

// --- Mapping --------------------------------------------------------------------

PaletteMapper::PaletteMapper(const std::vector<PaletteColor>& palette, int32_t width, bool dither,
                             int error_cap)
    : palette_(palette),
      width_(width),
      dither_(dither),
      error_cap_(error_cap),
      errors_(3 * (static_cast<size_t>(width) + 2), 0),
      next_errors_(errors_.size(), 0) {
  // Larger palettes get a list of candidate colours per histogram cell. The lists start empty and
  // are filled when a pixel first falls into their cell, so a picture pays only for the cells it
  // touches.
  if (palette_.size() > direct_search_colors) {
    cell_candidates_.resize(ColorHistogram::cells);
    cell_ready_.assign(ColorHistogram::cells, false);
  }
}

// Every point of the cell lies within the smallest of the colours' largest
// distances to the cell of some colour, so no colour farther than that
// from all of the cell can be nearest anywhere in it.
const std::vector<uint8_t>& PaletteMapper::candidates(int cell) {
  std::vector<uint8_t>& list = cell_candidates_[cell];
  if (cell_ready_[cell]) return list;
  // Undoes the cell number: five bits of R, six of G, five of B. Cell 52006 gives 25, 25 and 6, so
  // its low corner is 200, 100, 48, and with the sizes below it reaches 207, 103, 55.
  const int low[3] = {(cell >> 11) << 3, ((cell >> 5) & 63) << 2, (cell & 31) << 3};
  const int size[3] = {7, 3, 7};
  std::vector<int> min_d(palette_.size()), max_d(palette_.size());
  int bound = std::numeric_limits<int>::max();
  for (size_t k = 0; k < palette_.size(); ++k) {
    int near = 0, far = 0;
    for (int c = 0; c < 3; ++c) {
      const int v = palette_[k][c], lo = low[c], hi = low[c] + size[c];
      // Per channel, the distance to the nearest point of the cell, 0 if the colour's value lies
      // within it, and below to the farthest. For a range of 200 to 207, a value of 190 gives 10
      // and 17, and 203 gives 0 and 4.
      const int inside = v < lo ? lo - v : v > hi ? v - hi : 0;
      const int outside = std::max(std::abs(v - lo), std::abs(v - hi));
      near += inside * inside;
      far += outside * outside;
    }
    min_d[k] = near;
    max_d[k] = far;
    bound = std::min(bound, far);
  }
  // Colours exactly at the bound stay in, and the list keeps palette order. So a search of the
  // list finds the same colour as a search of the whole palette, ties included. Entries are bytes,
  // which limits the palette to 256 colours.
  for (size_t k = 0; k < palette_.size(); ++k)
    if (min_d[k] <= bound) list.push_back(static_cast<uint8_t>(k));
  cell_ready_[cell] = true;
  return list;
}

// Both searches give the same answer; the lists only save time. The components must be within 0 to
// 255, because they are cut to bytes to find the cell, and map_row clamps them for that reason.
int PaletteMapper::nearest(const int* rgb) {
  int best = 0, best_distance = std::numeric_limits<int>::max();
  if (palette_.size() <= direct_search_colors) {
    for (size_t k = 0; k < palette_.size(); ++k) {
      const PaletteColor& p = palette_[k];
      const int d0 = rgb[0] - p[0], d1 = rgb[1] - p[1], d2 = rgb[2] - p[2];
      const int d = d0 * d0 + d1 * d1 + d2 * d2;
      if (d < best_distance) {
        best_distance = d;
        best = static_cast<int>(k);
      }
    }
    return best;
  }
  const uint8_t bytes[3] = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                            static_cast<uint8_t>(rgb[2])};
  for (uint8_t k : candidates(ColorHistogram::cell_of(bytes))) {
    const PaletteColor& p = palette_[k];
    const int d0 = rgb[0] - p[0], d1 = rgb[1] - p[1], d2 = rgb[2] - p[2];
    const int d = d0 * d0 + d1 * d1 + d2 * d2;
    if (d < best_distance) {
      best_distance = d;
      best = k;
    }
  }
  return best;
}

// Forgets the errors of earlier rows and sets the direction back, so the next row is mapped like
// the first of a picture. next_errors_ needs no clearing here, since map_row does that before it
// uses it.
void PaletteMapper::restart() {
  std::fill(errors_.begin(), errors_.end(), 0);
  left_to_right_ = true;
}

// Maps one row of width_ pixels. With dithering the rows must come in picture order, as each takes
// the errors left by the one before and runs in the opposite direction.
void PaletteMapper::map_row(const uint8_t* rgb, uint8_t* indexes) {
  if (!dither_) {
    for (int32_t x = 0; x < width_; ++x) {
      const int want[3] = {rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]};
      indexes[x] = static_cast<uint8_t>(nearest(want));
    }
    return;
  }
  std::fill(next_errors_.begin(), next_errors_.end(), 0);
  const int step = left_to_right_ ? 1 : -1;
  for (int32_t i = 0; i < width_; ++i) {
    const int32_t x = left_to_right_ ? i : width_ - 1 - i;
    // The margin lets the first and last pixels pass errors outwards without a test for the edge;
    // what lands there is not read.
    const size_t at = 3 * (static_cast<size_t>(x) + 1);  // one pixel of margin
    int want[3];
    for (int c = 0; c < 3; ++c) {
      // Seven eighths of the error carried: 16 times the error, times 7/8.
      const int32_t e = errors_[at + c] * 7;
      // Errors are stored in sixteenths, so 16 * 8 = 128 divides out both scales, and the 64
      // rounds to nearest on either side of zero. An error of 8 passed on with weight 7 is stored
      // as 56; 56 * 7 = 392, and (392 + 64) / 128 adds 3.
      want[c] = std::clamp(rgb[3 * x + c] + (e >= 0 ? e + 64 : e - 64) / 128, 0, 255);
    }
    const int k = nearest(want);
    indexes[x] = static_cast<uint8_t>(k);
    for (int c = 0; c < 3; ++c) {
      // Taken from the clamped value, so what no colour in range could make up is dropped instead
      // of piling up along the row; the cap limits the rest.
      const int32_t e = std::clamp(want[c] - palette_[k][c], -error_cap_, error_cap_);
      // The Floyd-Steinberg weights 7, 3, 5 and 1, mirrored through step when the row runs from
      // right to left. The 7 goes into the current row's errors, to a pixel that is still to come.
      errors_[at + 3 * step + c] += 7 * e;
      next_errors_[at - 3 * step + c] += 3 * e;
      next_errors_[at + c] += 5 * e;
      next_errors_[at + 3 * step + c] += e;
    }
  }
  // The errors gathered for the row below become the current ones; the old buffer is cleared at
  // the next call.
  std::swap(errors_, next_errors_);
  left_to_right_ = !left_to_right_;
}

// --- Fitting for the dither ---------------------------------------------------

namespace {

// Bands of this many rows are measured, each dithered from a fresh start,
// until the sample holds about sample_pixels.
constexpr int32_t band_rows = 32;
// 131072 pixels. At a width of 640 a band has 20480, so 6 bands are measured.
constexpr uint64_t sample_pixels = uint64_t{1} << 17;

// 99 stands for a perfect match or nothing measured, where the formula would divide by zero. A
// mean squared error of 65.025 gives 30.
double psnr_of(double squares, double count) {
  if (count == 0 || squares == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * count / squares);
}

// The squared errors of the 3x3 box means of the middle one of three rows
// of R, G, B samples, from x = 1 to width - 2.
void add_box_errors(const uint8_t* const* want, const uint8_t* const* got, int32_t width,
                    std::vector<int>& column, double& squares, double& count) {
  // The differences of each column's three samples, summed.
  column.resize(3 * static_cast<size_t>(width));
  for (int32_t i = 0; i < 3 * width; ++i)
    column[i] = want[0][i] + want[1][i] + want[2][i] - got[0][i] - got[1][i] - got[2][i];
  // A step of 3 reaches the same channel of the next pixel, so i - 3, i and i + 3 are three
  // neighbouring columns. The bounds leave out the first and last pixel, which lack a neighbour.
  for (int32_t i = 3; i + 3 < 3 * width; ++i) {
    const int d = column[i - 3] + column[i] + column[i + 3];
    // d is the difference of two sums of nine samples, so the means differ by d / 9 and the square
    // is divided by 81. At most 9 * 255 = 2295, its square fits an int.
    squares += static_cast<double>(d * d) / 81.0;
  }
  count += 3.0 * (width - 2);
}

}  // namespace

// Dithers sample bands with the palette and returns two figures: the error pixel by pixel, and
// that of 3x3 means, which comes closer to what the eye sees of a dither. Width and height must be
// at least 1, or the band count has no valid range.
DitherScore dither_score(const std::vector<PaletteColor>& palette, const uint8_t* rgb,
                         int32_t width, int32_t height) {
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  const uint64_t band_pixels = static_cast<uint64_t>(width) * band_rows;
  const int32_t bands_in_picture = (height + band_rows - 1) / band_rows;
  const int32_t bands = static_cast<int32_t>(
      std::clamp<uint64_t>(sample_pixels / band_pixels, 1, static_cast<uint64_t>(bands_in_picture)));
  double raw_squares = 0, raw_count = 0, box_squares = 0, box_count = 0;
  std::vector<uint8_t> mapped(row_bytes * band_rows);
  std::vector<uint8_t> indexes(static_cast<size_t>(width));
  std::vector<int> column;
  PaletteMapper mapper(palette, width, true);
  // A height of 480 has 15 bands; with 6 measured, b * 15 / 6 picks 0, 2, 5, 7, 10 and 12, so they
  // start at rows 0, 64, 160, 224, 320 and 384.
  for (int32_t b = 0; b < bands; ++b) {
    // Bands spread evenly from the top to the bottom.
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(b) * bands_in_picture / bands) * band_rows;
    // The picture's last band may be short: at a height of 100 it starts at row 96 and has 4 rows.
    const int32_t rows = std::min(band_rows, height - first);
    // The band before may come from elsewhere in the picture, so its leftover errors don't belong
    // here.
    mapper.restart();
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* want = rgb + (first + r) * row_bytes;
      uint8_t* got = mapped.data() + r * row_bytes;
      mapper.map_row(want, indexes.data());
      for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          got[3 * x + c] = palette[indexes[x]][c];
          const int d = want[3 * x + c] - got[3 * x + c];
          raw_squares += d * d;
        }
      raw_count += 3.0 * width;
      // The box means need the two rows above, which must be from the same band, since mapped is
      // overwritten by each one.
      if (r < 2) continue;
      const uint8_t* want_rows[3] = {want - 2 * row_bytes, want - row_bytes, want};
      const uint8_t* got_rows[3] = {got - 2 * row_bytes, got - row_bytes, got};
      add_box_errors(want_rows, got_rows, width, column, box_squares, box_count);
    }
  }
  return {psnr_of(raw_squares, raw_count), psnr_of(box_squares, box_count)};
}

std::vector<PaletteColor> fit_dithered_palette(const ColorHistogram& histogram, int colors,
                                               bool pc98_levels, const uint8_t* rgb,
                                               int32_t width, int32_t height) {
  // The starts, their cell weights and rounds, from measurements on
  // photos: each of these won on some.
  struct Candidate {
    std::vector<PaletteColor> (*start)(const ColorHistogram&, int, double);
    double weight_power;
    int rounds;
  };
  // Powers below 1 favour rare colours, which a dither needs as outer colours to mix between. Zero
  // rounds keep the start's colours apart from the snapping; more rounds pull them towards the
  // averages.
  static constexpr Candidate spread[] = {
      {median_cut_palette, 0.7, 32},     {farthest_first_palette, 0.7, 32},
      {farthest_first_palette, 0.7, 3},  {farthest_first_palette, 0.5, 0},
      {farthest_first_palette, 0.4, 0},  {farthest_first_palette, 0.4, 3},
      {median_cut_palette, 0.5, 0},      {median_cut_palette, 0.3, 0},
  };
  std::vector<PaletteColor> best = fit_palette(histogram, colors, pc98_levels);
  // This also returns the empty palette of an empty histogram before the scoring, which looks up
  // palette entries.
  if (static_cast<int>(best.size()) < colors) return best;  // the picture's own colours
  // Higher is better. The box figure counts twice as much as the raw one: 40 and 30 score 40 + 15
  // = 55.
  const auto score_of = [&](const std::vector<PaletteColor>& palette) {
    const DitherScore s = dither_score(palette, rgb, width, height);
    return s.box + 0.5 * s.raw;
  };
  double best_score = score_of(best);
  for (const Candidate& c : spread) {
    std::vector<PaletteColor> palette = c.start(histogram, colors, c.weight_power);
    refine_palette(histogram, palette, pc98_levels, c.rounds, c.weight_power);
    const double score = score_of(palette);
    // A candidate has to beat the best so far, so on a tie the plain fit, or the earlier
    // candidate, stays.
    if (score > best_score) {
      best_score = score;
      best = std::move(palette);
    }
  }
  return best;
}
