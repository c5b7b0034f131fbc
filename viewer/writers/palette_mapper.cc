// The mapping of rows to a palette: the cell table of candidates, the held
// colours and the error diffusion.
#include "viewer/writers/palette_mapper.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "viewer/writers/work_threads.h"

PaletteMapper::PaletteMapper(const std::vector<PaletteColor>& palette, int32_t width, bool dither,
                             Dither settings)
    : palette_(palette),
      width_(width),
      dither_(dither),
      settings_(settings),
      errors_(3 * (static_cast<size_t>(width) + 2), 0),
      next_errors_(errors_.size(), 0),
      cell_bits_(palette.size() <= 16 ? 4 : 5),
      only_(size_t{1} << (3 * cell_bits_), unbuilt),
      cells_(only_.size(), 0) {
  for (int v = 0; v < 256; ++v) {
    level_of_[v] = static_cast<uint8_t>((v + 8) / 17);
    off_level_[v] = static_cast<uint8_t>(std::abs(v - 17 * level_of_[v]));
  }
  held_noise_.assign(palette_.size(), settings_.held_noise);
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

void PaletteMapper::find_flat_colours(const uint8_t* rgb, size_t pixels) {
  const int noise = settings_.held_noise;
  if (noise < 0) return;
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
uint16_t PaletteMapper::build_cell(int cell) {
  const int bits = cell_bits_, side = (1 << (8 - bits)) - 1, mask = (1 << bits) - 1;
  const int low[3] = {(cell >> (2 * bits)) << (8 - bits), ((cell >> bits) & mask) << (8 - bits),
                      (cell & mask) << (8 - bits)};
  const int middle[3] = {2 * low[0] + side, 2 * low[1] + side, 2 * low[2] + side};  // doubled
  size_t j = 0;
  int best = std::numeric_limits<int>::max();
  for (size_t k = 0; k < palette_.size(); ++k) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (middle[c] - 2 * palette_[k][c]) * (middle[c] - 2 * palette_[k][c]);
    if (d < best) {
      best = d;
      j = k;
    }
  }
  const uint32_t start = static_cast<uint32_t>(candidates_.size());
  const PaletteColor& first = palette_[j];
  for (size_t k = 0; k < palette_.size(); ++k) {
    const PaletteColor& other = palette_[k];
    // The least over the corners of |x - other|^2 - |x - first|^2.
    int least = 0;
    for (int c = 0; c < 3; ++c) {
      const int toward = first[c] - other[c];
      const int x = toward > 0 ? low[c] : low[c] + side;
      least += 2 * x * toward + other[c] * other[c] - first[c] * first[c];
    }
    // Where both are as near, the first of them in the palette wins.
    if (k == j || least < 0 || (least == 0 && k < j)) candidates_.push_back(static_cast<uint8_t>(k));
  }
  const uint32_t count = static_cast<uint32_t>(candidates_.size() - start);
  cells_[cell] = start << 9 | count;
  only_[cell] = count == 1 ? candidates_[start] : listed;
  return only_[cell];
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

void map_picture(PaletteMapper& mapper, const uint8_t* rgb, int32_t width, int32_t height,
                 bool threaded, const std::function<void(const uint8_t* indexes)>& row_out) {
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  if (!threaded || height < 2) {
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
      mapper.map_row(rgb + static_cast<size_t>(y) * row_bytes, indexes.data());
      row_out(indexes.data());
    }
    return;
  }
  // A ring of rows of indexes: the mapper fills rows ahead, the caller
  // empties them behind.
  constexpr int32_t ring_rows = 64;
  std::vector<uint8_t> ring(static_cast<size_t>(ring_rows) * static_cast<size_t>(width));
  std::mutex mutex;
  std::condition_variable changed;
  int32_t mapped = 0, taken = 0;
  bool stop = false;
  std::thread mapping([&] {
    for (int32_t y = 0; y < height; ++y) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || y - taken < ring_rows; });
        if (stop) return;
      }
      mapper.map_row(rgb + static_cast<size_t>(y) * row_bytes,
                     ring.data() + static_cast<size_t>(y % ring_rows) * width);
      std::lock_guard<std::mutex> lock(mutex);
      ++mapped;
      changed.notify_all();
    }
  });
  // row_out may end the run by an exception: the mapping is stopped first.
  struct Join {
    std::thread& thread;
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    ~Join() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      changed.notify_all();
      thread.join();
    }
  } join{mapping, mutex, changed, stop};
  for (int32_t y = 0; y < height; ++y) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return mapped > y; });
    }
    row_out(ring.data() + static_cast<size_t>(y % ring_rows) * width);
    std::lock_guard<std::mutex> lock(mutex);
    ++taken;
    changed.notify_all();
  }
}
