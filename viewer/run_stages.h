// The stages of a run between its source and the output module, where
// there are any: the fit to the screen (-f, viewer/fit/picture_fit.h),
// then the colour mapping (viewer/color/color_stage.h) where the module
// takes colour indexes:
//
//   source -> [fit] -> [colour mapping] -> output module
//
// Both sources use them alike: the reader's run always, the decoding run
// for a fitted JPEG (its colours are mapped after the fit, not by the
// library inside the decoding). The stage that first hands the module its
// rows opens it: the run when no colour mapping comes before the module
// (run_stages_open opens it then), else the colour stage after the
// picture's last row.
#pragma once

#include <cstdint>
#include <optional>

#include "viewer/core/decode_context.h"
#include "viewer/fit/fit_geometry.h"
#include "viewer/fit/picture_fit.h"
#include "viewer/fit/picture_orientation.h"

// The monitor's pixel shape, the machine's setting (PC98_ASPECT).
PixelShape monitor_pixel_shape();

// What -f makes of a picture stored at this size: the fitted size and the
// turn, or nothing where the picture is upright and already inside the
// screen, which then goes on as it would without -f.
struct PictureFitPlan {
  PictureSize stored;       // the source's picture, as its rows come
  Orientation orientation;  // how it stands upright
  PictureSize fitted;       // upright, as the output is told
};
std::optional<PictureFitPlan> plan_picture_fit(PictureSize stored, Orientation orientation);

// -d's line for a fitted picture: "Fitted 4000x3000 to 533x400" and, where
// they apply, the scaled decoding and the turn.
void trace_picture_fit(DecodeContext& ctx, const PictureFitPlan& plan, int16_t decoded_eighths);

class RunStages;

// After the module's selection, with ctx.width and ctx.height the size the
// module is told and ctx.converted_components set: the fit from rows of
// `decoded` (the source's rows, which a JPEG's scaled decoding makes
// smaller than stored) where there is a plan, then the colour stage where
// map_colors is on. Opens the module when no colour stage comes before it.
RunStages& run_stages_open(DecodeContext& ctx, const std::optional<PictureFitPlan>& fit,
                           PictureSize decoded);
// The source's next rows, planar.
void run_stages_write_rows(RunStages& stages, int16_t count, const RowBatch& rows);
// The same as pixels, their samples side by side (the decoder's
// scanlines); only where the fit comes first.
void run_stages_write_pixels(RunStages& stages, int16_t count, const uint8_t* const* rows);
// After the source's last row: what the stages hold goes on to the module.
void run_stages_close(DecodeContext& ctx, RunStages& stages);
