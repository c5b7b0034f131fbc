// Source -> [fit] -> [colour mapping] -> output module, for a reader's
// picture (viewer/run_stages.h). The
// reader's rows come as it delivers them: gray, or red, green and blue
// planes; a gray output (-g) of a colour picture gets the luma libjpeg
// gives an RGB picture's gray. -K and -b act inside the JPEG decoder and
// change nothing here; -d says so.
#include "viewer/reader_run.h"

#include <optional>
#include <string>
#include <vector>

#include "viewer/core/progress.h"
#include "viewer/core/row_sink.h"
#include "viewer/run_stages.h"
#include "viewer/select_output_module.h"

namespace {

// The batch the reader's rows are read into: components planes of
// picture_batch_rows rows.
struct ReaderBatch {
  std::vector<uint8_t> memory;
  uint8_t* rows[3][picture_batch_rows] = {};
  RowBatch batch{};
  bool to_gray = false;  // the reader's colour rows made gray
};

void make_reader_batch(const DecodeContext& ctx, const ReadContext& input, ReaderBatch& b) {
  const size_t width = static_cast<size_t>(input.width);
  b.memory.resize(width * input.components * picture_batch_rows);
  for (int c = 0; c < input.components; ++c) {
    for (int r = 0; r < picture_batch_rows; ++r)
      b.rows[c][r] = b.memory.data() + (c * picture_batch_rows + r) * width;
    b.batch.component[c] = b.rows[c];
  }
  b.to_gray = input.components == 3 && ctx.output_space == ColorSpace::Grayscale;
}

// Y = 0.299 R + 0.587 G + 0.114 B in the library's 16-bit fixed point and
// rounding, as its RGB to gray conversion makes it.
void make_gray(uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t width) {
  constexpr uint32_t r_part = 19595, g_part = 38470, b_part = 7471, half = 1 << 15;
  for (int32_t x = 0; x < width; ++x)
    red[x] =
        static_cast<uint8_t>((r_part * red[x] + g_part * green[x] + b_part * blue[x] + half) >> 16);
}

// The reader's next rows into the batch; their number.
int16_t read_batch(ReadContext& input, ReaderBatch& b, int32_t rows_left) {
  const int16_t count =
      static_cast<int16_t>(rows_left < picture_batch_rows ? rows_left : picture_batch_rows);
  for (int16_t r = 0; r < count; ++r) {
    uint8_t* const rows[3] = {b.rows[0][r], b.rows[1][r], b.rows[2][r]};
    input.module->read_row(input, rows);
    if (b.to_gray) make_gray(rows[0], rows[1], rows[2], input.width);
  }
  return count;
}

void note_jpeg_options(DecodeContext& ctx) {
  const bool accurate = ctx.settings.fast_path == 0;
  const char* note = accurate && ctx.smooth_blocks ? "-K and -b have no effect"
                     : accurate                    ? "-K has no effect"
                     : ctx.smooth_blocks           ? "-b has no effect"
                                                   : nullptr;
  if (note == nullptr) return;
  ctx.errors->trace_at(1, (std::string(note) + ": the input is no JPEG").c_str());
}

// Once the reader has read its header: the picture as the module sees it
// (fitted with -f: a reader's picture has no orientation of its own), and
// the module chosen for it, as for a JPEG once its header is read.
void select_module_for(DecodeContext& ctx, const ReadContext& input,
                       const std::optional<PictureFitPlan>& fit) {
  ctx.source_space = input.color_space;
  ctx.width = fit ? fit->fitted.width : input.width;
  ctx.height = fit ? fit->fitted.height : input.height;
  ctx.precision = input.precision;
  select_output_module(ctx);
  ctx.two_pass_map = false;
  ctx.converted_components = ctx.output_space == ColorSpace::Grayscale ? 1 : 3;
  ctx.delivered_components = ctx.map_colors ? 1 : ctx.converted_components;
}

// A reader has nothing after its last row; what it holds goes.
void finish_reading(DecodeContext& ctx) {
  ctx.finish_input = nullptr;
  ctx.reading->module->close_input(*ctx.reading);
}

}  // namespace

void reader_run(DecodeContext& ctx, ReadContext& input) {
  input.module->open_input(input);
  note_jpeg_options(ctx);
  const PictureSize stored{input.width, input.height};
  std::optional<PictureFitPlan> fit;
  if (ctx.settings.fit_to_screen) fit = plan_picture_fit(stored, Orientation::upright);
  if (fit) trace_picture_fit(ctx, *fit, 8);
  select_module_for(ctx, input, fit);

  RunStages& stages = run_stages_open(ctx, fit, stored);
  ReaderBatch b;
  make_reader_batch(ctx, input, b);
  for (int32_t rows_read = 0; rows_read < input.height;) {
    const int16_t count = read_batch(input, b, input.height - rows_read);
    run_stages_write_rows(stages, count, b.batch);
    rows_read += count;
  }
  run_stages_close(ctx, stages);

  ctx.reading = &input;
  ctx.finish_input = finish_reading;
  ctx.module->close_output(ctx);
  progress_end(ctx);
  if (ctx.finish_input != nullptr) ctx.finish_input(ctx);
}
