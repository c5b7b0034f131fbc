// Palette fitting: the histogram, the two starts, the k-means (Lloyd)
// rounds, the settling on 4-bit levels, the choice among candidates for a
// dither, and the plan that puts them together. Distances are plain
// squared differences of R, G and B: the error the palette is fitted for is
// the picture's mean squared error.
#include "viewer/palette/palette_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "common/work_threads.h"

namespace {

struct WeightedColor {
  double weight;
  double mean[3];
};

// The filled cells, each weighing its pixel count to weight_power: below 1
// rare colours count for more than their share.
std::vector<WeightedColor> filled_cells(const std::vector<ColorHistogram::Cell>& cells,
                                        double weight_power = 1) {
  std::vector<WeightedColor> filled;
  for (const ColorHistogram::Cell& cell : cells) {
    if (cell.count == 0) continue;
    const double n = static_cast<double>(cell.count);
    const double w = weight_power == 1 ? n : std::pow(n, weight_power);
    filled.push_back({w,
                      {static_cast<double>(cell.sum[0]) / n, static_cast<double>(cell.sum[1]) / n,
                       static_cast<double>(cell.sum[2]) / n}});
  }
  return filled;
}

double distance(const double* a, const PaletteColor& b) {
  const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The nearest colour and its distance.
std::pair<size_t, double> nearest(const double* color, const std::vector<PaletteColor>& palette) {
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

uint8_t to_level(double value, bool pc98_levels) {
  if (!pc98_levels) return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
  // The nearest multiple of 17 to the exact mean, not to its rounding.
  return static_cast<uint8_t>(std::clamp(std::lround(value / 17.0), 0L, 15L) * 17);
}

PaletteColor color_at(const double* mean, bool pc98_levels) {
  return {to_level(mean[0], pc98_levels), to_level(mean[1], pc98_levels),
          to_level(mean[2], pc98_levels)};
}

// Each cell's nearest colour, found again only where it may have changed:
// the distance to its colour can grow by no more than that colour moved,
// and the distance to every other by no less than the most any other moved
// (Hamerly's bounds). The assignment is exactly a full search's.
class Assignment {
 public:
  explicit Assignment(const std::vector<WeightedColor>& filled)
      : filled_(filled), colour_(filled.size(), 0), upper_(filled.size(), 0),
        lower_(filled.size(), -1) {}

  // On the threads when given, in parts of the cells.
  void update(const std::vector<PaletteColor>& palette, const std::vector<double>& moved,
              WorkThreads* threads) {
    by_red_.resize(palette.size());
    for (size_t k = 0; k < palette.size(); ++k)
      by_red_[k] = {static_cast<double>(palette[k][0]), static_cast<uint32_t>(k)};
    std::sort(by_red_.begin(), by_red_.end());
    double most = 0, second = 0;
    size_t most_at = 0;
    for (size_t k = 0; k < moved.size(); ++k) {
      if (moved[k] > most) {
        second = most;
        most = moved[k];
        most_at = k;
      } else if (moved[k] > second) {
        second = moved[k];
      }
    }
    const auto update_part = [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        const size_t k = colour_[i];
        upper_[i] += moved.empty() ? 0 : moved[k];
        lower_[i] -= moved.empty() ? 0 : (k == most_at ? second : most);
        if (lower_[i] >= 0 && upper_[i] <= lower_[i]) continue;
        search(i, palette);
      }
    };
    const size_t n = filled_.size();
    if (threads == nullptr) return update_part(0, n);
    // More parts than threads: a thread the system holds back delays one
    // small part, not a whole share.
    const int parts = 4 * threads->threads();
    threads->run(parts, [&](int part) {
      update_part(n * static_cast<size_t>(part) / static_cast<size_t>(parts),
                  n * static_cast<size_t>(part + 1) / static_cast<size_t>(parts));
    });
  }
  uint32_t colour(size_t i) const { return colour_[i]; }
  // The exact squared distance to the cell's colour.
  double cost(size_t i, const std::vector<PaletteColor>& palette) const {
    return distance(filled_[i].mean, palette[colour_[i]]);
  }

 private:
  // The search goes out from the cell's red through the colours in order of
  // red, and stops on each side where red alone puts a colour past the
  // second nearest so far.
  void search(size_t i, const std::vector<PaletteColor>& palette) {
    const double* mean = filled_[i].mean;
    double best = std::numeric_limits<double>::max(), next = best;
    uint32_t best_at = 0;
    const auto consider = [&](size_t k) {
      const double d = distance(mean, palette[k]);
      if (d < best || (d == best && k < best_at)) {
        next = best;
        best = d;
        best_at = static_cast<uint32_t>(k);
      } else if (d < next) {
        next = d;
      }
    };
    const size_t n = by_red_.size();
    size_t up = static_cast<size_t>(
        std::lower_bound(by_red_.begin(), by_red_.end(), std::make_pair(mean[0], uint32_t{0})) -
        by_red_.begin());
    size_t down = up;
    while (up < n || down > 0) {
      if (up < n) {
        const double dr = by_red_[up].first - mean[0];
        if (dr * dr > next) up = n;
        else consider(by_red_[up++].second);
      }
      if (down > 0) {
        const double dr = mean[0] - by_red_[down - 1].first;
        if (dr * dr > next) down = 0;
        else consider(by_red_[--down].second);
      }
    }
    colour_[i] = best_at;
    upper_[i] = std::sqrt(best);
    // A little below the true bound, so that rounding never skips a search
    // that would change the colour.
    lower_[i] = palette.size() > 1 ? std::sqrt(next) * (1 - 1e-9) - 1e-9 : 1e300;
  }

  const std::vector<WeightedColor>& filled_;
  std::vector<std::pair<double, uint32_t>> by_red_;  // the colours' reds, in order
  std::vector<uint32_t> colour_;
  std::vector<double> upper_, lower_;
};

double color_step(const PaletteColor& a, const PaletteColor& b) {
  const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

// Entries marked in fixed (when given) stay where they are. The nearest
// colours are found on the threads when given.
void lloyd_rounds(const std::vector<WeightedColor>& filled, std::vector<PaletteColor>& palette,
                  bool pc98_levels, int rounds, const std::vector<bool>* fixed = nullptr,
                  WorkThreads* threads = nullptr) {
  Assignment assignment(filled);
  std::vector<double> cost(filled.size()), moved;
  double last_error = std::numeric_limits<double>::max();
  for (int round = 0; round < rounds; ++round) {
    assignment.update(palette, moved, threads);
    std::vector<WeightedColor> sums(palette.size(), WeightedColor{0, {0, 0, 0}});
    double error = 0;
    for (size_t i = 0; i < filled.size(); ++i) {
      cost[i] = assignment.cost(i, palette) * filled[i].weight;
      error += cost[i];
      WeightedColor& s = sums[assignment.colour(i)];
      s.weight += filled[i].weight;
      for (int c = 0; c < 3; ++c) s.mean[c] += filled[i].weight * filled[i].mean[c];
    }
    if (error > last_error * 0.999) break;
    last_error = error;
    moved.assign(palette.size(), 0);
    bool any = false;
    for (size_t k = 0; k < palette.size(); ++k) {
      if (fixed != nullptr && (*fixed)[k]) continue;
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
        if (cost[worst] == 0) continue;
        next = color_at(filled[worst].mean, pc98_levels);
        cost[worst] = 0;
      }
      moved[k] = color_step(next, palette[k]);
      if (moved[k] > 0) any = true;
      palette[k] = next;
    }
    if (!any) break;
  }
}

// --- Median cut ---------------------------------------------------------------

struct Box {
  std::vector<uint32_t> cells;  // into the filled cells
  double weight = 0;
  double sum[3] = {};
  double squares[3] = {};
  double error() const {
    double e = 0;
    for (int c = 0; c < 3; ++c) e += squares[c] - sum[c] * sum[c] / weight;
    return e;
  }
  // The box's weighted mean, as a palette colour.
  PaletteColor mean_color() const {
    const double mean[3] = {sum[0] / weight, sum[1] / weight, sum[2] / weight};
    return color_at(mean, false);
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

Box whole_box(const std::vector<WeightedColor>& filled) {
  std::vector<uint32_t> all(filled.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  return make_box(filled, std::move(all));
}

// Splits the box at the weighted median of its widest axis; the upper part
// is returned.
Box split_box(const std::vector<WeightedColor>& filled, Box& box) {
  int axis = 0;
  double widest = -1;
  for (int c = 0; c < 3; ++c) {
    const double spread = box.squares[c] - box.sum[c] * box.sum[c] / box.weight;
    if (spread > widest) {
      widest = spread;
      axis = c;
    }
  }
  // The weighted median by whole values of the axis, counted in bins, for
  // the many cells of a large palette's fit; the level cells, and a box whose
  // cells share one value, are sorted instead.
  double bins[256] = {};
  int lowest = 255, highest = 0;
  for (uint32_t i : box.cells) {
    const int v = static_cast<int>(filled[i].mean[axis]);
    bins[v] += filled[i].weight;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  size_t split;
  if (lowest < highest && filled.size() > ColorHistogram::level_cells) {
    int cut = lowest;  // the upper part starts past cut
    double below = bins[lowest];
    while (cut + 1 < highest && below + bins[cut + 1] <= box.weight / 2) below += bins[++cut];
    const auto upper_start = std::stable_partition(box.cells.begin(), box.cells.end(), [&](uint32_t i) {
      return static_cast<int>(filled[i].mean[axis]) <= cut;
    });
    split = static_cast<size_t>(upper_start - box.cells.begin());
  } else {
    std::sort(box.cells.begin(), box.cells.end(),
              [&](uint32_t a, uint32_t b) { return filled[a].mean[axis] < filled[b].mean[axis]; });
    // The weighted median, with a cell on either side.
    split = 1;
    double below = filled[box.cells[0]].weight;
    while (split + 1 < box.cells.size() && below + filled[box.cells[split]].weight <= box.weight / 2)
      below += filled[box.cells[split++]].weight;
  }
  std::vector<uint32_t> upper(box.cells.begin() + static_cast<long>(split), box.cells.end());
  box.cells.resize(split);
  box = make_box(filled, std::move(box.cells));
  return make_box(filled, std::move(upper));
}

// The cells a 16-colour palette is fitted to: the cells of 4-bit levels hold
// a few thousand means at most, far fewer than the fine cells, and lose
// nothing a palette on those levels could tell apart.
const std::vector<ColorHistogram::Cell>& fitting_cells(const ColorHistogram& histogram, int colors) {
  return colors <= 16 ? histogram.level_data() : histogram.cell_data();
}

}  // namespace

void ColorHistogram::add(const uint8_t* rgb, size_t count) {
  const auto count_in = [](Cell& cell, const uint8_t* p) {
    ++cell.count;
    for (int c = 0; c < 3; ++c) cell.sum[c] += p[c];
  };
  const uint8_t* p = rgb;
  for (size_t i = 0; i < count; ++i, p += 3) count_in(level_cells_[level_cell_of(p)], p);
  if (!cells_.empty())
    for (size_t i = 0; i < count; ++i, rgb += 3) count_in(cells_[cell_of(rgb)], rgb);
}

void ColorHistogram::merge(const ColorHistogram& other) {
  const auto add_cells = [](std::vector<Cell>& to, const std::vector<Cell>& from) {
    for (size_t i = 0; i < to.size(); ++i) {
      to[i].count += from[i].count;
      for (int c = 0; c < 3; ++c) to[i].sum[c] += from[i].sum[c];
    }
  };
  add_cells(cells_, other.cells_);
  add_cells(level_cells_, other.level_cells_);
}

ColorHistogram count_colors(const uint8_t* rgb, size_t count, bool fine, WorkThreads& threads) {
  // A part must be worth the 2 MiB histogram it fills.
  constexpr size_t part_pixels = size_t{1} << 19;
  const int parts = static_cast<int>(
      std::clamp<size_t>(count / part_pixels, 1, static_cast<size_t>(threads.threads())));
  if (parts == 1) {
    ColorHistogram h(fine);
    h.add(rgb, count);
    return h;
  }
  std::vector<std::unique_ptr<ColorHistogram>> partial(static_cast<size_t>(parts));
  threads.run(parts, [&](int part) {
    const size_t first = count * static_cast<size_t>(part) / static_cast<size_t>(parts);
    const size_t end = count * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
    partial[part] = std::make_unique<ColorHistogram>(fine);
    partial[part]->add(rgb + 3 * first, end - first);
  });
  for (int part = 1; part < parts; ++part) partial[0]->merge(*partial[part]);
  return std::move(*partial[0]);
}

std::vector<PaletteColor> exact_colors(const uint8_t* rgb, size_t count, int limit) {
  std::vector<uint32_t> seen;
  std::vector<PaletteColor> colours;
  uint32_t last = 0xFFFFFFFF;
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    const uint32_t key = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    if (key == last) continue;
    last = key;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    if (static_cast<int>(seen.size()) == limit) return {};
    seen.push_back(key);
    colours.push_back({rgb[0], rgb[1], rgb[2]});
  }
  return colours;
}

std::vector<PaletteColor> median_cut_palette(const ColorHistogram& histogram, int colors,
                                             double weight_power) {
  const std::vector<WeightedColor> filled =
      filled_cells(fitting_cells(histogram, colors), weight_power);
  std::vector<PaletteColor> palette;
  if (filled.empty()) return palette;
  std::vector<Box> boxes;
  boxes.push_back(whole_box(filled));
  while (static_cast<int>(boxes.size()) < colors) {
    size_t worst = boxes.size();
    double worst_error = 0;
    for (size_t b = 0; b < boxes.size(); ++b)
      if (boxes[b].cells.size() > 1 && boxes[b].error() > worst_error) {
        worst_error = boxes[b].error();
        worst = b;
      }
    if (worst == boxes.size()) break;  // every box is one colour
    Box upper = split_box(filled, boxes[worst]);
    boxes.push_back(std::move(upper));
  }
  for (const Box& box : boxes) palette.push_back(box.mean_color());
  return palette;
}

std::vector<PaletteColor> farthest_first_palette(const ColorHistogram& histogram, int colors,
                                                 double weight_power) {
  const std::vector<WeightedColor> filled =
      filled_cells(fitting_cells(histogram, colors), weight_power);
  std::vector<PaletteColor> palette;
  if (filled.empty()) return palette;
  const Box all = whole_box(filled);
  palette.push_back(all.mean_color());
  std::vector<double> cost(filled.size());
  for (size_t i = 0; i < filled.size(); ++i) cost[i] = filled[i].weight * distance(filled[i].mean, palette[0]);
  while (static_cast<int>(palette.size()) < colors) {
    const size_t worst = static_cast<size_t>(std::max_element(cost.begin(), cost.end()) - cost.begin());
    if (cost[worst] == 0) break;
    palette.push_back(color_at(filled[worst].mean, false));
    for (size_t i = 0; i < filled.size(); ++i)
      cost[i] = std::min(cost[i], filled[i].weight * distance(filled[i].mean, palette.back()));
  }
  return palette;
}

void refine_palette(const ColorHistogram& histogram, std::vector<PaletteColor>& palette,
                    bool pc98_levels, int rounds, double weight_power, WorkThreads* threads) {
  if (palette.empty()) return;
  if (rounds > 0) {
    const std::vector<WeightedColor> filled =
        filled_cells(fitting_cells(histogram, static_cast<int>(palette.size())), weight_power);
    if (filled.empty()) return;
    lloyd_rounds(filled, palette, false, rounds, nullptr, threads);
    if (pc98_levels) {
      for (PaletteColor& c : palette)
        for (uint8_t& v : c) v = pc98_level(v);
      lloyd_rounds(filled, palette, true, rounds, nullptr, threads);
    }
  } else if (pc98_levels) {
    for (PaletteColor& c : palette)
      for (uint8_t& v : c) v = pc98_level(v);
  }
  if (pc98_levels) settle_on_levels(histogram, palette);
}

double palette_error(const ColorHistogram& histogram, const std::vector<PaletteColor>& palette) {
  double error = 0, weight = 0;
  for (const WeightedColor& cell : filled_cells(histogram.cell_data())) {
    error += cell.weight * nearest(cell.mean, palette).second;
    weight += cell.weight;
  }
  return weight > 0 ? error / (3 * weight) : 0;
}

// --- Settling on levels ---------------------------------------------------------

namespace {

struct LevelColor {
  PaletteColor level;
  double weight;
  double mean[3];
};

std::vector<LevelColor> present_levels(const ColorHistogram& histogram) {
  std::vector<LevelColor> present;
  const std::vector<ColorHistogram::Cell>& cells = histogram.level_data();
  for (int i = 0; i < ColorHistogram::level_cells; ++i) {
    const ColorHistogram::Cell& cell = cells[i];
    if (cell.count == 0) continue;
    const double n = static_cast<double>(cell.count);
    present.push_back({{static_cast<uint8_t>((i >> 8) * 17), static_cast<uint8_t>((i >> 4 & 15) * 17),
                        static_cast<uint8_t>((i & 15) * 17)},
                       n,
                       {static_cast<double>(cell.sum[0]) / n, static_cast<double>(cell.sum[1]) / n,
                        static_cast<double>(cell.sum[2]) / n}});
  }
  return present;
}

int luma(const PaletteColor& c) { return 77 * c[0] + 150 * c[1] + 29 * c[2]; }

bool holds(const std::vector<PaletteColor>& palette, const PaletteColor& c) {
  return std::find(palette.begin(), palette.end(), c) != palette.end();
}

// The present colour, not yet in the palette, that costs most where it is.
PaletteColor worst_served(const std::vector<LevelColor>& present, const std::vector<PaletteColor>& palette) {
  double worst = -1;
  PaletteColor at{};
  for (const LevelColor& p : present) {
    if (holds(palette, p.level)) continue;
    const double cost = palette.empty() ? p.weight : p.weight * nearest(p.mean, palette).second;
    if (cost > worst) {
      worst = cost;
      at = p.level;
    }
  }
  return at;
}

// The entry whose loss costs least: what its colours would pay at their
// next nearest entry. Pinned entries are never chosen.
size_t cheapest_entry(const std::vector<LevelColor>& present, const std::vector<PaletteColor>& palette,
                      const std::vector<bool>& pinned) {
  std::vector<double> loss(palette.size(), 0);
  for (const LevelColor& p : present) {
    double best = std::numeric_limits<double>::max(), next = best;
    size_t best_at = 0;
    for (size_t k = 0; k < palette.size(); ++k) {
      const double d = distance(p.mean, palette[k]);
      if (d < best) {
        next = best;
        best = d;
        best_at = k;
      } else if (d < next) {
        next = d;
      }
    }
    loss[best_at] += p.weight * (next - best);
  }
  size_t cheapest = palette.size();
  for (size_t k = 0; k < palette.size(); ++k)
    if (!pinned[k] && (cheapest == palette.size() || loss[k] < loss[cheapest])) cheapest = k;
  return cheapest;
}

}  // namespace

namespace {

// Entries no pixel rounds to move to the nearest colour one does; a
// repeated entry is dropped, and the gaps go to the worst-served colours.
void make_distinct(const std::vector<LevelColor>& present, std::vector<PaletteColor>& palette) {
  const size_t size = palette.size();
  std::vector<PaletteColor> settled;
  for (const PaletteColor& c : palette) {
    const double at_c[3] = {double(c[0]), double(c[1]), double(c[2])};
    PaletteColor at = c;
    double best = std::numeric_limits<double>::max();
    for (const LevelColor& p : present) {
      const double d = distance(at_c, p.level);
      if (d < best && (d == 0 || !holds(settled, p.level))) {
        best = d;
        at = p.level;
      }
    }
    if (!holds(settled, at)) settled.push_back(at);
  }
  while (settled.size() < size) settled.push_back(worst_served(present, settled));
  palette = std::move(settled);
}

}  // namespace

void settle_on_levels(const ColorHistogram& histogram, std::vector<PaletteColor>& palette) {
  const std::vector<LevelColor> present = present_levels(histogram);
  if (present.size() <= palette.size()) {
    palette.clear();
    for (const LevelColor& p : present) palette.push_back(p.level);
    return;
  }
  make_distinct(present, palette);
  // The darkest and the brightest colours, so that the dither can reach
  // the picture's shadows and highlights; the others then fit around them.
  const auto [darkest, brightest] = std::minmax_element(
      present.begin(), present.end(),
      [](const LevelColor& a, const LevelColor& b) { return luma(a.level) < luma(b.level); });
  std::vector<bool> pinned(palette.size(), false);
  bool moved = false;
  for (const LevelColor* extreme : {&*darkest, &*brightest}) {
    const auto at = std::find(palette.begin(), palette.end(), extreme->level);
    if (at != palette.end()) {
      pinned[static_cast<size_t>(at - palette.begin())] = true;
      continue;
    }
    const size_t k = cheapest_entry(present, palette, pinned);
    palette[k] = extreme->level;
    pinned[k] = true;
    moved = true;
  }
  if (!moved) return;
  lloyd_rounds(filled_cells(histogram.level_data()), palette, true, 8, &pinned);
  make_distinct(present, palette);
}

// Either start can end in the poorer local optimum (measured on photos,
// each wins on some); for 16 colours the rounds are cheap, so both are run.
std::vector<PaletteColor> fit_palette(const ColorHistogram& histogram, int colors, bool pc98_levels,
                                      WorkThreads* threads) {
  std::vector<PaletteColor> best;
  double best_error = std::numeric_limits<double>::max();
  for (auto start : {median_cut_palette, farthest_first_palette}) {
    std::vector<PaletteColor> palette = start(histogram, colors, 1);
    // Past 16 colours the second start seldom wins and costs as much again,
    // and rounds after the twelfth gain nothing measurable.
    if (colors > 16) {
      refine_palette(histogram, palette, pc98_levels, 12, 1, threads);
      return palette;
    }
    refine_palette(histogram, palette, pc98_levels, 32, 1, threads);
    const double error = palette_error(histogram, palette);
    if (error < best_error) {
      best_error = error;
      best = std::move(palette);
    }
  }
  return best;
}

// --- Fitting for the dither ---------------------------------------------------

namespace {

// Bands of this many rows are measured, each dithered from a fresh start,
// until the sample holds about sample_pixels.
constexpr int32_t band_rows = 16;
constexpr uint64_t sample_pixels = uint64_t{1} << 16;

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
  for (int32_t i = 3; i + 3 < 3 * width; ++i) {
    const int d = column[i - 3] + column[i] + column[i + 3];
    squares += static_cast<double>(d * d) / 81.0;
  }
  count += 3.0 * (width - 2);
}

}  // namespace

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
  WorkThreads this_thread(1);  // it runs on one of the candidates' threads
  mapper.find_flat_colours(rgb, static_cast<size_t>(width) * static_cast<size_t>(height), this_thread);
  for (int32_t b = 0; b < bands; ++b) {
    // Bands spread evenly from the top to the bottom.
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(b) * bands_in_picture / bands) * band_rows;
    const int32_t rows = std::min(band_rows, height - first);
    mapper.restart();
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* want = rgb + (first + r) * row_bytes;
      uint8_t* got = mapped.data() + r * row_bytes;
      mapper.map_row(want, indexes.data());
      int64_t squares = 0;
      for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          got[3 * x + c] = palette[indexes[x]][c];
          const int d = want[3 * x + c] - got[3 * x + c];
          squares += d * d;
        }
      raw_squares += static_cast<double>(squares);
      raw_count += 3.0 * width;
      if (r < 2) continue;
      const uint8_t* want_rows[3] = {want - 2 * row_bytes, want - row_bytes, want};
      const uint8_t* got_rows[3] = {got - 2 * row_bytes, got - row_bytes, got};
      add_box_errors(want_rows, got_rows, width, column, box_squares, box_count);
    }
  }
  return {psnr_of(raw_squares, raw_count), psnr_of(box_squares, box_count)};
}

namespace {

// The picture's mean colour.
std::array<double, 3> mean_of(const ColorHistogram& histogram) {
  double n = 0, sum[3] = {};
  for (const ColorHistogram::Cell& cell : histogram.level_data()) {
    n += static_cast<double>(cell.count);
    for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(cell.sum[c]);
  }
  if (n == 0) return {0, 0, 0};
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// The palette moved away from the mean by factor: a dither mixes only what
// lies inside its colours, and the rounds pull them in.
void spread_out(std::vector<PaletteColor>& palette, const std::array<double, 3>& mean, double factor) {
  for (PaletteColor& colour : palette)
    for (int c = 0; c < 3; ++c)
      colour[c] = static_cast<uint8_t>(
          std::lround(std::clamp(mean[c] + factor * (colour[c] - mean[c]), 0.0, 255.0)));
}

}  // namespace

std::vector<PaletteColor> fit_dithered_palette(const ColorHistogram& histogram, int colors,
                                               bool pc98_levels, const uint8_t* rgb,
                                               int32_t width, int32_t height,
                                               WorkThreads& threads) {
  // The starts, their cell weights, rounds and spreads, from measurements
  // on photos: each of these won on some.
  struct Candidate {
    std::vector<PaletteColor> (*start)(const ColorHistogram&, int, double);
    double weight_power;
    int rounds;
    double spread;
  };
  static constexpr Candidate candidates[] = {
      {median_cut_palette, 1, 32, 1},      {farthest_first_palette, 1, 32, 1},
      {farthest_first_palette, 0.7, 32, 1}, {farthest_first_palette, 0.5, 0, 1},
      {median_cut_palette, 1, 32, 1.15},   {median_cut_palette, 1, 32, 1.3},
      {median_cut_palette, 0.7, 32, 1.15},
  };
  constexpr int count = sizeof candidates / sizeof candidates[0];
  const std::array<double, 3> mean = mean_of(histogram);
  std::vector<std::vector<PaletteColor>> palettes(count);
  std::vector<double> scores(count);
  threads.run(count, [&](int i) {
    const Candidate& c = candidates[i];
    std::vector<PaletteColor>& palette = palettes[i];
    palette = c.start(histogram, colors, c.weight_power);
    if (c.spread == 1) {
      refine_palette(histogram, palette, pc98_levels, c.rounds, c.weight_power);
    } else {
      refine_palette(histogram, palette, false, c.rounds, c.weight_power);
      spread_out(palette, mean, c.spread);
      refine_palette(histogram, palette, pc98_levels, 0);
    }
    const DitherScore s = dither_score(palette, rgb, width, height);
    scores[i] = s.box + s.raw;
  });
  const int best = static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  return palettes[best];
}

PalettePlan plan_palette(const uint8_t* rgb, int32_t width, int32_t height, int colors,
                         bool pc98_levels, bool dither, WorkThreads& threads) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<PaletteColor> exact = exact_colors(rgb, pixels, colors);
  const bool on_levels = std::all_of(exact.begin(), exact.end(), [](const PaletteColor& c) {
    return c[0] % 17 == 0 && c[1] % 17 == 0 && c[2] % 17 == 0;
  });
  if (!exact.empty() && (on_levels || !pc98_levels)) return {std::move(exact), false};
  const ColorHistogram histogram = count_colors(rgb, pixels, colors > 16, threads);
  if (!dither || colors > 16) return {fit_palette(histogram, colors, pc98_levels, &threads), dither};
  return {fit_dithered_palette(histogram, colors, pc98_levels, rgb, width, height, threads), true};
}

PalettePlan plan_given_palette(const uint8_t* rgb, size_t pixels,
                               const std::vector<PaletteColor>& palette, bool dither) {
  const std::vector<PaletteColor> colours =
      exact_colors(rgb, pixels, static_cast<int>(palette.size()));
  const bool all_held = !colours.empty() && std::all_of(colours.begin(), colours.end(),
                                                        [&](const PaletteColor& c) {
    return std::find(palette.begin(), palette.end(), c) != palette.end();
  });
  return {palette, dither && !all_held};
}
