// pxv -f's stage between the source of the rows and the output: a picture
// fitted to the PC-9801's screen, upright. The source's rows come in (in
// planar batches, top to bottom, as the decoder hands them on), are
// resampled to the fitted size in bands of rows (band_resampler.h) on
// worker threads while the decoder goes on, turned upright
// (picture_orientation.h), and go out again in planar batches of
// fit_batch_rows rows, top to bottom, to the sink: the output module, or
// the colour mapping that comes before it. Orientations 1 and 2 hand each
// band on when it is done; the others turn the whole fitted picture first,
// so their rows go out at fit_close.
//
// Memory: the upright fitted picture (at most 640 x 400 samples of each
// component), a window of the source's rows that holds what the bands in
// work and the next one reach (for a 4000x3000 JPEG decoded at 3/8, about
// 900 of the 1125 rows of 1500 pixels), and each worker's band.
#pragma once

#include <cstdint>

#include "common/error_reporter.h"
#include "common/run_arena.h"
#include "viewer/core/decode_context.h"
#include "viewer/fit/fit_geometry.h"
#include "viewer/fit/picture_orientation.h"

// Where the fitted rows go; called on the caller's thread only.
struct FitSink {
  void (*write_rows)(void* target, int16_t count, const RowBatch& rows);
  void* target;
};

struct FitRequest {
  PictureSize source;       // the rows as the source hands them
  int16_t components;       // 1 gray, 3 RGB, 4 CMYK
  bool srgb;                // gray and RGB: filtered in linear light
  Orientation orientation;  // how the source's picture stands upright
  PictureSize fitted;       // upright, as the output is told (fitted_size)
  int16_t workers;          // threads beside the caller's (band_workers_available)
};

// A fitted batch: the rows of a 4:4:4 JPEG's batch, so that the writers'
// progress bars keep their pace.
inline constexpr int16_t fit_batch_rows = 8;

class PictureFit;

// Made in the run's arena, which stops its workers when it goes. A
// picture that keeps its size is only turned (and passed on as it comes
// when it is upright).
PictureFit& fit_open(RunArena& arena, ErrorReporter& errors, const FitRequest& request,
                     FitSink sink);
// The source's next rows.
void fit_write_rows(PictureFit& fit, int16_t count, const RowBatch& rows);
// The same as pixels, their samples side by side (the library's own
// scanlines, rows[r] of width * components bytes): the JPEG source need
// make no planes for the stage to interleave again.
void fit_write_pixels(PictureFit& fit, int16_t count, const uint8_t* const* rows);
// After the source's last row: the fitted rows still held go to the sink.
// "Not enough memory to fit the picture" when a band could not be had.
void fit_close(PictureFit& fit);
