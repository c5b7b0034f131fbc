/*
 * Links the stages through their sinks, built back to front: the colour stage's or the module's
 * own sink is settled first, then the fit is opened to write into it. Rows enter at the fit if
 * there is one, else straight at that later sink. Closing runs front to back, so that what the fit
 * passes on while closing still finds the mapping open.
 */
#include "viewer/run_stages.h"

#include <string>

#include "platform/pc98/monitor_shape.h"
#include "viewer/color/color_stage.h"
#include "viewer/core/row_sink.h"
#include "viewer/fit/band_queue.h"

class RunStages {
 public:
  // Null means the stage is absent; writing and closing test for it.
  PictureFit* fit = nullptr;
  ColorStage* mapping = nullptr;
  RowSink after_fit{};  // the colour stage or the module
};

PixelShape monitor_pixel_shape() {
  return pc98::monitor_has_tall_pixels() ? tall_pixels : square_pixels;
}

std::optional<PictureFitPlan> plan_picture_fit(PictureSize stored, Orientation orientation) {
  const PictureSize fitted = fitted_size(turned_size(stored, orientation), monitor_pixel_shape());
  const PictureSize turned = turned_size(fitted, orientation);
  // The fitted size is turned back to the stored orientation to be compared. A turned picture
  // keeps its plan even at an unchanged size, since the turn is still to be done.
  if (orientation == Orientation::upright && turned.width == stored.width &&
      turned.height == stored.height)
    return std::nullopt;
  return PictureFitPlan{stored, orientation, fitted};
}

namespace {

std::string size_text(PictureSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

void trace_picture_fit(DecodeContext& ctx, const PictureFitPlan& plan, int16_t decoded_eighths) {
  std::string line = "Fitted " + size_text(plan.stored) + " to " + size_text(plan.fitted);
  if (decoded_eighths < 8) line += ", decoded at " + std::to_string(decoded_eighths) + "/8";
  if (plan.orientation != Orientation::upright)
    line += ", EXIF orientation " + std::to_string(static_cast<int>(plan.orientation));
  ctx.errors->trace_at(1, line.c_str());
}

RunStages& run_stages_open(DecodeContext& ctx, const std::optional<PictureFitPlan>& fit,
                           PictureSize decoded) {
  // Lives in the run's arena, so callers hold a reference and free nothing.
  RunStages& stages = ctx.arena.make<RunStages>();
  stages.mapping = ctx.map_colors ? &color_stage_open(ctx) : nullptr;
  stages.after_fit = stages.mapping != nullptr ? color_stage_sink(*stages.mapping) : module_sink(ctx);
  if (fit) {
    // CMYK samples are ink, not light: filtered as they are stored.
    const FitRequest request{decoded,
                             ctx.converted_components,
                             ctx.output_space != ColorSpace::CMYK,
                             fit->orientation,
                             fit->fitted,
                             band_workers_available()};
    stages.fit = &fit_open(ctx.arena, *ctx.errors, request,
                           {stages.after_fit.write_rows, stages.after_fit.target});
  }
  if (stages.mapping == nullptr) ctx.module->open_output(ctx);
  return stages;
}

void run_stages_write_rows(RunStages& stages, int16_t count, const RowBatch& rows) {
  if (stages.fit != nullptr)
    fit_write_rows(*stages.fit, count, rows);
  else
    stages.after_fit.write_rows(stages.after_fit.target, count, rows);
}

// Uses the fit without testing it: the stages must have been opened with a plan.
void run_stages_write_pixels(RunStages& stages, int16_t count, const uint8_t* const* rows) {
  fit_write_pixels(*stages.fit, count, rows);
}

void run_stages_close(DecodeContext& ctx, RunStages& stages) {
  if (stages.fit != nullptr) fit_close(*stages.fit);
  if (stages.mapping != nullptr) color_stage_close(ctx, *stages.mapping);
}
