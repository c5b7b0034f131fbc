#include "viewer/fit/picture_fit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "viewer/core/interleave.h"
#include "viewer/fit/band_queue.h"
#include "viewer/fit/band_resampler.h"

namespace {

// A band's source rows are held at most this much, unless one fitted row
// alone reaches more (a picture thousands of pixels wide fitted a
// hundredfold down).
constexpr size_t band_source_budget = size_t{16} << 20;

}  // namespace

class PictureFit {
 public:
  ErrorReporter* errors = nullptr;
  FitRequest request{};
  FitSink sink{};
  PictureSize stored{};  // the fitted size before turning
  bool resampled = false;
  ResampleShape shape{};

  std::vector<uint8_t> upright[4];  // the fitted picture, a plane a component
  int32_t ready_rows = 0;           // upright rows that are done, from the top
  int32_t emitted_rows = 0;         // upright rows handed on

  // The bands, top down: their fitted rows and the source rows these reach.
  std::vector<RowSpan> band_rows;
  std::vector<RowSpan> band_sources;
  int32_t next_band = 0;    // the next to hand to the queue
  int32_t oldest_band = 0;  // the first not yet seen done
  int32_t next_ready_band = 0;

  // The window of source rows, pixels side by side: row y in slot
  // y % window_rows; slots window_rows onwards repeat the first ones, so
  // that every band's rows lie one after the other.
  size_t row_bytes = 0;
  int32_t window_rows = 0;
  int32_t mirrored_rows = 0;
  std::vector<uint8_t> window;
  int32_t next_source_row = 0;

  std::unique_ptr<BandQueue> queue;  // last: its workers stop before the rest goes
};

namespace {

// Bands of a multiple of the fitted batch, about eight to a picture, fewer
// rows where the source rows a band reaches would pass the budget. The
// plan never depends on the workers: bands round the library's positions
// a little differently from the whole picture (by one, in one sample of
// thousands), and the bytes must not change with the machine.
int32_t band_height_for(const PictureFit& fit) {
  int32_t rows = std::max<int32_t>(16, (fit.stored.height + 7) / 8);
  rows = (rows + fit_batch_rows - 1) / fit_batch_rows * fit_batch_rows;
  const int32_t middle = fit.stored.height / 2;
  while (rows > 1) {
    const RowSpan s = source_rows_for(fit.shape, {middle, std::min(middle + rows, fit.stored.height)});
    if (static_cast<size_t>(s.end - s.first) * fit.row_bytes <= band_source_budget) break;
    rows = rows > fit_batch_rows ? rows - fit_batch_rows : rows - 1;
  }
  return rows;
}

// The bands near the bottom wait for the source's last rows, and the
// fitted picture for them: from the bottom up they take 8, 16, 32 ...
// rows while that is less than a band, so that each is done about when
// the one below it is, and what is left once the source has ended is a
// batch. The rows above go in bands of even size.
void plan_band_rows(PictureFit& fit) {
  const int32_t rows = band_height_for(fit);
  std::vector<int32_t> tail;
  int32_t above = fit.stored.height;
  for (int32_t t = fit_batch_rows; t < rows && above > 0; t *= 2) {
    tail.push_back(std::min(t, above));
    above -= tail.back();
  }
  const int32_t bands = (above + rows - 1) / rows;
  int32_t each = bands == 0 ? 0 : (above + bands - 1) / bands;
  if (rows >= fit_batch_rows) each = (each + fit_batch_rows - 1) / fit_batch_rows * fit_batch_rows;
  for (int32_t first = 0; first < above; first += each)
    fit.band_rows.push_back({first, std::min(first + each, above)});
  int32_t first = above;
  for (auto t = tail.rbegin(); t != tail.rend(); first += *t++) fit.band_rows.push_back({first, first + *t});
}

// The window holds a band's rows, and beyond them the rows of the bands
// the workers may still be doing and of the next, so that the decoding
// waits for a worker only when all of them lag.
void plan_bands(PictureFit& fit) {
  plan_band_rows(fit);
  int32_t longest = 0;
  int32_t widest_step = 0;
  for (const RowSpan& rows : fit.band_rows) {
    const RowSpan source = source_rows_for(fit.shape, rows);
    if (!fit.band_sources.empty()) widest_step = std::max(widest_step, source.first - fit.band_sources.back().first);
    fit.band_sources.push_back(source);
    longest = std::max(longest, source.end - source.first);
  }
  // Where the window and its repeated rows would hold more than the
  // picture, the window is the picture.
  const int64_t wanted = int64_t{longest} + int64_t{fit.request.workers + 1} * widest_step + 1;
  const bool whole = wanted + longest >= fit.shape.source.height;
  fit.window_rows = whole ? fit.shape.source.height : static_cast<int32_t>(wanted);
  fit.mirrored_rows = whole ? 0 : longest;
  fit.window.resize((static_cast<size_t>(fit.window_rows) + fit.mirrored_rows) * fit.row_bytes);
}

// Stored row y of a component, its samples count apart from first, into
// the upright plane.
void place_row(PictureFit& fit, int c, int32_t y, const uint8_t* samples, int count) {
  const RowPlacement p = place_stored_row(fit.request.orientation, fit.request.fitted, y);
  uint8_t* plane = fit.upright[c].data();
  for (int32_t x = 0; x < fit.stored.width; ++x) plane[p.first + x * p.step] = samples[x * count];
}

// A worker's band: resampled from the window, placed in the upright
// picture (each band's pixels are its own there).
bool make_band(void* owner, int32_t band, BandWorkspace& workspace) {
  PictureFit& fit = *static_cast<PictureFit*>(owner);
  const int32_t first = fit.band_rows[band].first;
  const int32_t rows = fit.band_rows[band].end - first;
  const int16_t n = fit.request.components;
  const size_t out_bytes = static_cast<size_t>(fit.stored.width) * n;
  try {
    workspace.rows.resize(out_bytes * rows);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const RowSpan source = fit.band_sources[band];
  const uint8_t* in = fit.window.data() + (source.first % fit.window_rows) * fit.row_bytes;
  if (!workspace.resampler.resample(fit.shape, {first, first + rows}, in, fit.row_bytes,
                                    workspace.rows.data(), out_bytes))
    return false;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = workspace.rows.data() + r * out_bytes;
    const RowPlacement p = place_stored_row(fit.request.orientation, fit.request.fitted, first + r);
    if (n == 3 && p.step == 1) {
      deinterleave3(row, fit.upright[0].data() + p.first, fit.upright[1].data() + p.first,
                    fit.upright[2].data() + p.first, static_cast<uint32_t>(fit.stored.width));
      continue;
    }
    for (int c = 0; c < n; ++c) place_row(fit, c, first + r, row + c, n);
  }
  return true;
}

void hand_on(PictureFit& fit, int32_t first, int32_t count) {
  uint8_t* rows[4][fit_batch_rows];
  RowBatch batch{};
  const size_t width = static_cast<size_t>(fit.request.fitted.width);
  for (int c = 0; c < fit.request.components; ++c) {
    for (int32_t r = 0; r < count; ++r) rows[c][r] = fit.upright[c].data() + (first + r) * width;
    batch.component[c] = rows[c];
  }
  fit.sink.write_rows(fit.sink.target, static_cast<int16_t>(count), batch);
}

// The done rows in whole batches (all of them at the end).
void hand_on_ready(PictureFit& fit, bool at_end) {
  const int32_t height = fit.request.fitted.height;
  while (fit.emitted_rows < fit.ready_rows) {
    const int32_t count = std::min<int32_t>(fit_batch_rows, fit.ready_rows - fit.emitted_rows);
    if (count < fit_batch_rows && !(at_end && fit.ready_rows == height)) break;
    hand_on(fit, fit.emitted_rows, count);
    fit.emitted_rows += count;
  }
}

// Rows become ready as the bands are done, top down, where the turn keeps
// the stored rows' order; otherwise when the whole picture is.
void note_done_bands(PictureFit& fit) {
  if (fit.queue->failed()) fit.errors->fail("Not enough memory to fit the picture");
  const int32_t bands = static_cast<int32_t>(fit.band_sources.size());
  while (fit.next_ready_band < bands && fit.next_ready_band < fit.next_band &&
         fit.queue->is_done(fit.next_ready_band))
    ++fit.next_ready_band;
  if (keeps_row_order(fit.request.orientation))
    fit.ready_rows = fit.next_ready_band > 0 ? fit.band_rows[fit.next_ready_band - 1].end : 0;
  else if (fit.next_ready_band == bands)
    fit.ready_rows = fit.request.fitted.height;
}

// Before row y takes its slot: the bands that read the row there before
// it must be done.
void free_slot_for(PictureFit& fit, int32_t y) {
  const int32_t bands = static_cast<int32_t>(fit.band_sources.size());
  while (fit.oldest_band < bands && fit.band_sources[fit.oldest_band].first <= y - fit.window_rows) {
    fit.queue->wait_for(fit.oldest_band);
    ++fit.oldest_band;
  }
}

// The slot of the source's next row, free for it.
uint8_t* next_slot(PictureFit& fit) {
  const int32_t y = fit.next_source_row;
  free_slot_for(fit, y);
  return fit.window.data() + (y % fit.window_rows) * fit.row_bytes;
}

// The row is in its slot: repeated past the window's end where a band's
// rows go on there, and the bands it completes handed to the queue.
void slot_filled(PictureFit& fit, const uint8_t* slot) {
  const int32_t y = fit.next_source_row++;
  const int32_t index = y % fit.window_rows;
  if (index < fit.mirrored_rows)
    std::memcpy(fit.window.data() + (fit.window_rows + index) * fit.row_bytes, slot, fit.row_bytes);
  const int32_t bands = static_cast<int32_t>(fit.band_sources.size());
  while (fit.next_band < bands && fit.band_sources[fit.next_band].end <= y + 1)
    fit.queue->submit(fit.next_band++);
}

void take_planes(PictureFit& fit, const RowBatch& rows, int r) {
  uint8_t* out = next_slot(fit);
  const int16_t n = fit.request.components;
  const uint32_t width = static_cast<uint32_t>(fit.shape.source.width);
  if (n == 3) {
    interleave3(rows.component[0][r], rows.component[1][r], rows.component[2][r], out, width);
  } else {
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < n; ++c) out[x * n + c] = rows.component[c][r][x];
  }
  slot_filled(fit, out);
}

// A picture that keeps its size: its rows are only turned. Sample x of
// component c is samples[c][x * step].
void turn_source_row(PictureFit& fit, const uint8_t* const samples[4], int step) {
  const int32_t y = fit.next_source_row++;
  for (int c = 0; c < fit.request.components; ++c) place_row(fit, c, y, samples[c], step);
  if (keeps_row_order(fit.request.orientation))
    fit.ready_rows = fit.next_source_row;
  else if (fit.next_source_row == fit.stored.height)
    fit.ready_rows = fit.request.fitted.height;
}

}  // namespace

PictureFit& fit_open(RunArena& arena, ErrorReporter& errors, const FitRequest& request,
                     FitSink sink) {
  PictureFit& fit = arena.make<PictureFit>();
  fit.errors = &errors;
  fit.request = request;
  fit.sink = sink;
  fit.stored = turned_size(request.fitted, request.orientation);
  fit.resampled = fit.stored.width != request.source.width || fit.stored.height != request.source.height;
  const size_t plane = static_cast<size_t>(request.fitted.width) * request.fitted.height;
  for (int c = 0; c < request.components; ++c) fit.upright[c].resize(plane);
  fit.row_bytes = static_cast<size_t>(request.source.width) * request.components;
  if (!fit.resampled) return fit;
  fit.shape = {request.source, fit.stored, request.components, request.srgb};
  plan_bands(fit);
  const int32_t bands = static_cast<int32_t>(fit.band_sources.size());
  fit.queue = std::make_unique<BandQueue>(bands > 1 ? request.workers : 0, bands, make_band, &fit);
  return fit;
}

// Rows past the source's height are not the picture's: none is taken.
int16_t rows_taken(const PictureFit& fit, int16_t count) {
  return static_cast<int16_t>(std::clamp<int32_t>(fit.request.source.height - fit.next_source_row, 0, count));
}

void fit_write_rows(PictureFit& fit, int16_t count, const RowBatch& rows) {
  if (!fit.resampled && fit.request.orientation == Orientation::upright) {
    fit.sink.write_rows(fit.sink.target, count, rows);
    return;
  }
  count = rows_taken(fit, count);
  for (int r = 0; r < count; ++r) {
    if (fit.resampled) {
      take_planes(fit, rows, r);
      continue;
    }
    const uint8_t* samples[4] = {};
    for (int c = 0; c < fit.request.components; ++c) samples[c] = rows.component[c][r];
    turn_source_row(fit, samples, 1);
  }
  if (fit.resampled) note_done_bands(fit);
  hand_on_ready(fit, false);
}

void fit_write_pixels(PictureFit& fit, int16_t count, const uint8_t* const* rows) {
  count = rows_taken(fit, count);
  for (int r = 0; r < count; ++r) {
    if (fit.resampled) {
      uint8_t* out = next_slot(fit);
      std::memcpy(out, rows[r], fit.row_bytes);
      slot_filled(fit, out);
      continue;
    }
    const uint8_t* samples[4] = {};
    for (int c = 0; c < fit.request.components; ++c) samples[c] = rows[r] + c;
    turn_source_row(fit, samples, fit.request.components);
  }
  if (fit.resampled) note_done_bands(fit);
  hand_on_ready(fit, false);
}

void fit_close(PictureFit& fit) {
  if (fit.resampled) {
    // A source that ended short has left bands unstarted; they run on
    // what the window holds rather than be waited for.
    const int32_t bands = static_cast<int32_t>(fit.band_sources.size());
    while (fit.next_band < bands) fit.queue->submit(fit.next_band++);
    for (int32_t k = 0; k < bands; ++k) fit.queue->wait_for(k);
    note_done_bands(fit);
  }
  hand_on_ready(fit, true);
}
