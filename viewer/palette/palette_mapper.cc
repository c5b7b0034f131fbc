// The mapping of rows to a palette: the cell table of candidates, the held
// colours and the error diffusion.
#include "viewer/palette/palette_mapper.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "common/work_threads.h"

PaletteMapper::PaletteMapper(const std::vector<PaletteColor>& palette, int32_t width, bool dither,
                             Dither settings)
    : palette_(palette),
      width_(width),
      dither_(dither),
      settings_(settings),
      errors_(3 * (static_cast<size_t>(width) + 2), 0),
      next_errors_(errors_.size(), 0),
      cell_bits_(4),
      only_(size_t{1} << (3 * cell_bits_), unbuilt),
      cells_(only_.size(), 0) {
  for (int v = 0; v < 256; ++v) {
    level_of_[v] = static_cast<uint8_t>((v + 8) / 17);
    off_level_[v] = static_cast<uint8_t>(std::abs(v - 17 * level_of_[v]));
  }
  held_noise_.assign(palette_.size(), settings_.held_noise);
  for (size_t k = 0; k < palette_.size(); ++k)
    by_red_.push_back({palette_[k][0], static_cast<uint8_t>(k)});
  std::sort(by_red_.begin(), by_red_.end());
  const bool on_levels = std::all_of(palette_.begin(), palette_.end(), [](const PaletteColor& c) {
    return c[0] % 17 == 0 && c[1] % 17 == 0 && c[2] % 17 == 0;
  });
  // Within 8 of a level is within the cube of values nearest to it.
  if (on_levels && settings_.held_noise <= 8) {
    level_colour_.assign(4096, -1);
    for (size_t k = palette_.size(); k-- > 0;)
      level_colour_[(palette_[k][0] / 17) << 8 | (palette_[k][1] / 17) << 4 | palette_[k][2] / 17] =
          static_cast<int16_t>(k);
  }
}

namespace {

// A flat colour: of the pixels within the noise of it, this share lie within
// flat_spread of their mean, on every gun (a JPEG's flat areas through
// pxv -P: 77 to 98 %; the shades near a photograph's colours: 5 to 60 %).
constexpr double flat_share = 0.9;
constexpr int flat_spread = 2;
constexpr uint64_t flat_least = 16;  // pixels

int chebyshev(const uint8_t* p, const int* c) {
  return std::max({std::abs(p[0] - c[0]), std::abs(p[1] - c[1]), std::abs(p[2] - c[2])});
}

}  // namespace

PaletteMapper::Dither PaletteMapper::dither_for(const std::vector<PaletteColor>& palette) {
  Dither d;
  if (palette.size() > 16 || std::all_of(palette.begin(), palette.end(), [](const PaletteColor& c) {
        return c[0] == c[1] && c[1] == c[2];
      }))
    d.share_16ths = 14;
  if (palette.size() > 16) d.shade_share = 0;
  return d;
}

void PaletteMapper::find_flat_colours(const uint8_t* rgb, size_t pixels, WorkThreads& threads) {
  const int noise = settings_.held_noise;
  if (noise < 0) return;
  // Off the levels the search below meets many cells of the table.
  if (level_colour_.empty()) build_cells(threads);
  struct Near {
    uint64_t count = 0, tight = 0;
    uint64_t sum[3] = {};
    int mean[3] = {};
    uint64_t at_distance[9] = {};  // by distance on the farthest gun
  };
  std::vector<Near> near(palette_.size());
  // A sample of up to 16384 pixels spread over the picture, in two passes:
  // the mean of the pixels near each colour, then how tight they sit.
  const size_t step = std::max<size_t>(1, pixels >> 14);
  const size_t sampled = (pixels + step - 1) / step;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < pixels; i += step) {
      const uint8_t* p = rgb + 3 * i;
      const int k = held_candidate(p);
      if (k < 0) continue;
      const int colour[3] = {palette_[k][0], palette_[k][1], palette_[k][2]};
      const int d = chebyshev(p, colour);
      if (d > noise) continue;
      Near& n = near[k];
      if (pass == 1) {
        n.tight += chebyshev(p, n.mean) <= flat_spread;
        continue;
      }
      ++n.count;
      ++n.at_distance[d];
      for (int c = 0; c < 3; ++c) n.sum[c] += p[c];
    }
    for (Near& n : near)
      for (int c = 0; c < 3 && n.count > 0; ++c)
        n.mean[c] = static_cast<int>((n.sum[c] + n.count / 2) / n.count);
  }
  std::vector<bool> flat(palette_.size());
  uint64_t loose_at[9] = {};
  for (size_t k = 0; k < palette_.size(); ++k) {
    flat[k] = near[k].count >= flat_least &&
              static_cast<double>(near[k].tight) >= flat_share * static_cast<double>(near[k].count);
    if (!flat[k])
      for (int d = 0; d <= noise; ++d) loose_at[d] += near[k].at_distance[d];
  }
  int loose = 0;
  uint64_t held = loose_at[0];
  while (loose < noise && held + loose_at[loose + 1] <= settings_.shade_share * static_cast<double>(sampled))
    held += loose_at[++loose];
  for (size_t k = 0; k < palette_.size(); ++k) held_noise_[k] = flat[k] ? noise : loose;
}

// The colour nearest to the cell's middle is nearest somewhere in it; any
// other can be only where the first does not beat it all over the cell.
// How much nearer to x the first is, |x - k|^2 - |x - j|^2, is linear in
// x, so its least over the cell is at a corner.
// Colours are looked at in order of red, out from the cell's, and only as
// far as red alone could still let one be nearer than the first to some
// point of the cell; the list keeps the palette's order.
void PaletteMapper::candidates_of(int cell, std::vector<uint8_t>& out) const {
  const int bits = cell_bits_, side = (1 << (8 - bits)) - 1, mask = (1 << bits) - 1;
  const int low[3] = {(cell >> (2 * bits)) << (8 - bits), ((cell >> bits) & mask) << (8 - bits),
                      (cell & mask) << (8 - bits)};
  const int middle[3] = {2 * low[0] + side, 2 * low[1] + side, 2 * low[2] + side};  // doubled
  const auto to_middle = [&](size_t k) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (middle[c] - 2 * palette_[k][c]) * (middle[c] - 2 * palette_[k][c]);
    return d;
  };
  // The nearest to the middle (the first of them): a search by red that
  // stops where red alone is farther than the best so far.
  const size_t n = by_red_.size();
  const size_t from = static_cast<size_t>(
      std::lower_bound(by_red_.begin(), by_red_.end(), std::make_pair(static_cast<uint8_t>(low[0]), uint8_t{0})) -
      by_red_.begin());
  size_t j = palette_.size();
  int best = std::numeric_limits<int>::max();
  const auto consider = [&](size_t at) {
    const size_t k = by_red_[at].second;
    const int d = to_middle(k);
    if (d < best || (d == best && k < j)) {
      best = d;
      j = k;
    }
  };
  for (size_t up = from, down = from; up < n || down > 0;) {
    if (up < n) {
      const int dr = 2 * by_red_[up].first - middle[0];
      if (dr * dr > best) up = n;
      else consider(up++);
    }
    if (down > 0) {
      const int dr = middle[0] - 2 * by_red_[down - 1].first;
      if (dr * dr > best) down = 0;
      else consider(--down);
    }
  }
  // The farthest point of the cell from the first: no colour whose red is
  // farther from the cell than that can beat it anywhere in the cell.
  const PaletteColor& first = palette_[j];
  int reach = 0;
  for (int c = 0; c < 3; ++c) {
    const int d = std::max(std::abs(first[c] - low[c]), std::abs(first[c] - low[c] - side));
    reach += d * d;
  }
  const size_t start = out.size();
  for (size_t at = 0; at < n; ++at) {
    const int r = by_red_[at].first;
    const int outside = r < low[0] ? low[0] - r : r > low[0] + side ? r - low[0] - side : 0;
    if (outside * outside > reach) {
      if (r > low[0]) break;
      continue;
    }
    const size_t k = by_red_[at].second;
    const PaletteColor& other = palette_[k];
    // The least over the corners of |x - other|^2 - |x - first|^2.
    int least = 0;
    for (int c = 0; c < 3; ++c) {
      const int toward = first[c] - other[c];
      const int x = toward > 0 ? low[c] : low[c] + side;
      least += 2 * x * toward + other[c] * other[c] - first[c] * first[c];
    }
    // Where both are as near, the first of them in the palette wins.
    if (k == j || least < 0 || (least == 0 && k < j)) out.push_back(static_cast<uint8_t>(k));
  }
  std::sort(out.begin() + static_cast<long>(start), out.end());
}


uint16_t PaletteMapper::set_cell(int cell, uint32_t start) {
  const uint32_t count = static_cast<uint32_t>(candidates_.size() - start);
  cells_[cell] = start << 9 | count;
  only_[cell] = count == 1 ? candidates_[start] : listed;
  return only_[cell];
}

uint16_t PaletteMapper::build_cell(int cell) {
  const uint32_t start = static_cast<uint32_t>(candidates_.size());
  candidates_of(cell, candidates_);
  return set_cell(cell, start);
}

void PaletteMapper::build_cells(WorkThreads& threads) {
  // Every cell still to be built (the searches of the picture meet most).
  std::vector<int> cells;
  for (int cell = 0; cell < static_cast<int>(only_.size()); ++cell)
    if (only_[cell] == unbuilt) cells.push_back(cell);
  const size_t count = cells.size();
  const int parts = static_cast<int>(std::min<size_t>(std::min(4 * threads.threads(), 64), count));
  std::vector<std::vector<uint8_t>> lists(static_cast<size_t>(parts));
  std::vector<std::vector<uint32_t>> ends(static_cast<size_t>(parts));
  const auto part_start = [&](int part) { return count * static_cast<size_t>(part) / static_cast<size_t>(parts); };
  threads.run(parts, [&](int part) {
    for (size_t i = part_start(part); i < part_start(part + 1); ++i) {
      candidates_of(cells[i], lists[part]);
      ends[part].push_back(static_cast<uint32_t>(lists[part].size()));
    }
  });
  for (int part = 0; part < parts; ++part) {
    uint32_t begin = 0;
    for (size_t i = 0; i < ends[part].size(); ++i) {
      const uint32_t start = static_cast<uint32_t>(candidates_.size());
      candidates_.insert(candidates_.end(), lists[part].begin() + begin, lists[part].begin() + ends[part][i]);
      begin = ends[part][i];
      set_cell(cells[part_start(part) + i], start);
    }
  }
}

int PaletteMapper::nearest_of(const uint8_t* list, int count, int r, int g, int b) const {
  int best = list[0], best_distance = std::numeric_limits<int>::max();
  for (int i = 0; i < count; ++i) {
    const PaletteColor& p = palette_[list[i]];
    const int d0 = r - p[0], d1 = g - p[1], d2 = b - p[2];
    const int d = d0 * d0 + d1 * d1 + d2 * d2;
    if (d < best_distance) {
      best_distance = d;
      best = list[i];
    }
  }
  return best;
}

// The colour the pixel is held at, or -1, for a palette off the levels.
int PaletteMapper::held_near(const uint8_t* rgb) {
  const int k = nearest(rgb[0], rgb[1], rgb[2]);
  const PaletteColor& p = palette_[k];
  const int noise = held_noise_[k];
  return std::abs(rgb[0] - p[0]) <= noise && std::abs(rgb[1] - p[1]) <= noise &&
                 std::abs(rgb[2] - p[2]) <= noise
             ? k
             : -1;
}

void PaletteMapper::restart() {
  std::fill(errors_.begin(), errors_.end(), 0);
  left_to_right_ = true;
}

void PaletteMapper::map_row(const uint8_t* rgb, uint8_t* indexes) {
  if (dither_) {
    dither_row(rgb, indexes);
  } else {
    for (int32_t x = 0; x < width_; ++x)
      indexes[x] = static_cast<uint8_t>(nearest(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]));
  }
}

void PaletteMapper::settle_row(uint8_t* indexes) {
  if (!last_uses_.empty()) keep_unused(indexes);
  ++row_;
}

// last[k]: one past the last pixel whose nearest colour is k, or 0.
void PaletteMapper::find_last_uses(const uint8_t* rgb, size_t pixels, std::vector<size_t>& last) {
  size_t missing = palette_.size();
  for (size_t i = pixels; i-- > 0 && missing > 0;) {
    const uint8_t* p = rgb + 3 * i;
    // Off the levels the cells are built as met, so only one thread may
    // look there.
    const int k = held_candidate(p);
    if (k < 0 || last[k] != 0) continue;
    last[k] = i + 1;
    --missing;
  }
}

void PaletteMapper::use_every_colour(const uint8_t* rgb, int32_t height, WorkThreads& threads) {
  const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height);
  // On levels each colour is the nearest of the pixels whose nearest levels
  // it is, and those are found by a table, on the threads, a part each.
  const int parts = level_colour_.empty() ? 1 : threads.threads();
  std::vector<std::vector<size_t>> last(static_cast<size_t>(parts),
                                        std::vector<size_t>(palette_.size(), 0));
  threads.run(parts, [&](int part) {
    const size_t first = pixels * static_cast<size_t>(part) / static_cast<size_t>(parts);
    const size_t end = pixels * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
    find_last_uses(rgb + 3 * first, end - first, last[part]);
    for (size_t& l : last[part])
      if (l != 0) l += first;
  });
  for (size_t k = 0; k < palette_.size(); ++k)
    for (int part = parts; part-- > 0;)
      if (last[part][k] != 0) {
        const size_t i = last[part][k] - 1;
        last_uses_.push_back({static_cast<int32_t>(i / width_), static_cast<int32_t>(i % width_),
                              static_cast<uint8_t>(k)});
        break;
      }
  // By row, the first row last.
  std::sort(last_uses_.begin(), last_uses_.end(), [](const LastUse& a, const LastUse& b) {
    return a.row != b.row ? a.row > b.row : a.column > b.column;
  });
  uses_.assign(palette_.size(), 0);
}

void PaletteMapper::keep_unused(uint8_t* indexes) {
  for (int32_t x = 0; x < width_; ++x) ++uses_[indexes[x]];
  while (!last_uses_.empty() && last_uses_.back().row == row_) {
    const LastUse& last = last_uses_.back();
    if (uses_[last.colour] == 0) {
      --uses_[indexes[last.column]];
      indexes[last.column] = last.colour;
      ++uses_[last.colour];
    }
    last_uses_.pop_back();
  }
}

void PaletteMapper::dither_row(const uint8_t* rgb, uint8_t* indexes) {
  std::fill(next_errors_.begin(), next_errors_.end(), 0);
  const int step = left_to_right_ ? 1 : -1;
  const int share = settings_.share_16ths, cap = settings_.error_cap;
  const int32_t* here = errors_.data();
  int32_t* below = next_errors_.data();
  int32_t ahead[3] = {};  // what this pixel gets from the one before it
  for (int32_t i = 0; i < width_; ++i) {
    const int32_t x = left_to_right_ ? i : width_ - 1 - i;
    const uint8_t* pixel = rgb + 3 * static_cast<size_t>(x);
    const size_t at = 3 * (static_cast<size_t>(x) + 1);  // one pixel of margin
    const int kept = held(pixel);
    if (kept >= 0) {
      indexes[x] = static_cast<uint8_t>(kept);
      ahead[0] = ahead[1] = ahead[2] = 0;
      continue;
    }
    int want[3];
    for (int c = 0; c < 3; ++c) {
      // The carried error is 16 times the error; share / 16 of it is added.
      const int32_t e = (here[at + c] + ahead[c]) * share;
      want[c] = std::clamp(pixel[c] + ((e + 128) >> 8), 0, 255);
    }
    const int k = nearest(want[0], want[1], want[2]);
    indexes[x] = static_cast<uint8_t>(k);
    for (int c = 0; c < 3; ++c) {
      const int32_t e = std::clamp(want[c] - palette_[k][c], -cap, cap);
      ahead[c] = 7 * e;
      below[at - 3 * step + c] += 3 * e;
      below[at + c] += 5 * e;
      below[at + 3 * step + c] += e;
    }
  }
  std::swap(errors_, next_errors_);
  left_to_right_ = !left_to_right_;
}

namespace {

// A picture is mapped in bands of at least this many rows, each dithered
// from a fresh start (one row in fifty gets no error from above), so
// that the bands can be mapped side by side. Where they lie depends on the
// height alone, so the threads change nothing.
constexpr int32_t band_rows = 50;
// What the bands waiting for the encoder may hold.
constexpr size_t bands_in_flight_bytes = size_t{16} << 20;

}  // namespace

namespace {

struct Bands {
  int32_t height, count;
  int32_t first_row(int32_t band) const {
    return static_cast<int32_t>(static_cast<int64_t>(height) * band / count);
  }
};

void map_in_turn(PaletteMapper& mapper, const uint8_t* rgb, int32_t width, const Bands& bands,
                 const std::function<void(const uint8_t* indexes)>& row_out) {
  std::vector<uint8_t> indexes(static_cast<size_t>(width));
  for (int32_t b = 0; b < bands.count; ++b) {
    mapper.restart();
    for (int32_t y = bands.first_row(b); y < bands.first_row(b + 1); ++y) {
      mapper.map_row(rgb + 3 * static_cast<size_t>(y) * width, indexes.data());
      mapper.settle_row(indexes.data());
      row_out(indexes.data());
    }
  }
}

// The bands are mapped by the other threads into slots, from which the
// caller takes them in order.
class SideBySide {
 public:
  SideBySide(const PaletteMapper& mapper, const uint8_t* rgb, int32_t width, const Bands& bands,
             WorkThreads& threads)
      : prototype_(mapper), rgb_(rgb), width_(width), bands_(bands), threads_(threads),
        band_bytes_(static_cast<size_t>(bands.first_row(1) - bands.first_row(0) + 1) * width),
        slots_(static_cast<int32_t>(std::clamp<size_t>(
            bands_in_flight_bytes / band_bytes_, 1,
            static_cast<size_t>(std::min(bands.count, threads.threads() + 1))))),
        slot_bytes_(static_cast<size_t>(slots_) * band_bytes_),
        ready_(static_cast<size_t>(bands.count), false),
        map_band_([this](int b) { map_band(b); }) {
    running_ = threads_.start(bands.count, map_band_);
  }
  // The threads are stopped, and waited for, however the caller leaves.
  ~SideBySide() {
    if (!running_) return;
    {
      std::lock_guard<WorkLock> hold(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    threads_.wait();
  }
  bool running() const { return running_; }

  void take(PaletteMapper& mapper, const std::function<void(const uint8_t* indexes)>& row_out) {
    for (int32_t b = 0; b < bands_.count; ++b) {
      {
        std::lock_guard<WorkLock> hold(lock_);
        changed_.wait(lock_, [&] { return ready_[b]; });
      }
      uint8_t* row = slot_bytes_.data() + static_cast<size_t>(b % slots_) * band_bytes_;
      for (int32_t y = bands_.first_row(b); y < bands_.first_row(b + 1); ++y, row += width_) {
        mapper.settle_row(row);
        row_out(row);
      }
      std::lock_guard<WorkLock> hold(lock_);
      taken_ = b + 1;
      changed_.notify_all();
    }
  }

 private:
  // The bands are handed out in order, so the one the caller waits for is
  // never behind one waiting for its slot.
  void map_band(int32_t b) {
    {
      std::lock_guard<WorkLock> hold(lock_);
      changed_.wait(lock_, [&] { return stop_ || b < taken_ + slots_; });
      if (stop_) return;
    }
    PaletteMapper band = prototype_;
    band.restart();
    uint8_t* out = slot_bytes_.data() + static_cast<size_t>(b % slots_) * band_bytes_;
    for (int32_t y = bands_.first_row(b); y < bands_.first_row(b + 1); ++y, out += width_)
      band.map_row(rgb_ + 3 * static_cast<size_t>(y) * width_, out);
    std::lock_guard<WorkLock> hold(lock_);
    ready_[b] = true;
    changed_.notify_all();
  }

  const PaletteMapper prototype_;  // only read by the threads
  const uint8_t* rgb_;
  int32_t width_;
  Bands bands_;
  WorkThreads& threads_;
  size_t band_bytes_;
  int32_t slots_;
  std::vector<uint8_t> slot_bytes_;
  WorkLock lock_;
  WorkSignal changed_;
  int32_t taken_ = 0;  // bands the caller has taken
  std::vector<bool> ready_;
  bool stop_ = false;
  std::function<void(int)> map_band_;
  bool running_ = false;
};

}  // namespace

void map_picture(PaletteMapper& mapper, const uint8_t* rgb, int32_t width, int32_t height,
                 WorkThreads& threads, const std::function<void(const uint8_t* indexes)>& row_out) {
  const Bands bands{height, std::max(1, height / band_rows)};
  if (threads.threads() > 1 && bands.count > 1) {
    // Every band would build the cells it meets: they are built once, first.
    mapper.build_cells(threads);
    SideBySide side_by_side(mapper, rgb, width, bands, threads);
    if (side_by_side.running()) return side_by_side.take(mapper, row_out);
  }
  map_in_turn(mapper, rgb, width, bands, row_out);
}
