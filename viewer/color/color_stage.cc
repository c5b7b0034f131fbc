#include "viewer/color/color_stage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "readers/core/image_buffer.h"
#include "viewer/color/library_quantizer.h"
#include "viewer/color/picture_colors.h"
#include "viewer/core/interleave.h"

class ColorStage {
 public:
  // CMYK samples (a fitted CMYK JPEG's) are ink: their colours are not
  // counted, the quantizer maps them as the library maps a CMYK JPEG's.
  ColorStage(int16_t components, int16_t wanted)
      : components(components), colors(components, components == 4 ? 0 : wanted) {}

  int16_t components;  // 1 gray, 3 R, G, B, 4 CMYK
  int32_t width = 0;
  ImageBuffer picture;
  int32_t rows_kept = 0;
  PictureColors colors;

  // The map of a picture that fits: its colours, component by component.
  uint8_t own_samples[3][PictureColors::most_colors] = {};
  uint8_t* own_map[3] = {own_samples[0], own_samples[1], own_samples[2]};
  LibraryQuantizer* quantizer = nullptr;
  int32_t rows_fed = 0;  // to the quantizer

  std::vector<uint8_t> index_memory;
  uint8_t* index_rows[picture_batch_rows] = {};
};

namespace {

void keep_rows(void* target, int16_t count, const RowBatch& rows) {
  ColorStage& s = *static_cast<ColorStage*>(target);
  const auto width = static_cast<uint32_t>(s.width);
  for (int16_t r = 0; r < count; ++r) {
    uint8_t* kept = s.picture.row(s.rows_kept++);
    if (s.components == 3)
      interleave3(rows.component[0][r], rows.component[1][r], rows.component[2][r], kept, width);
    else if (s.components == 1)
      std::memcpy(kept, rows.component[0][r], width);
    else
      for (uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) kept[4 * x + c] = rows.component[c][r][x];
    s.colors.add(kept, width);
  }
}

// A picture of one colour gets a second entry, unused, as the library's
// maps have at least two: black, or white beside a black picture.
int16_t own_map_of(ColorStage& s) {
  int16_t count = s.colors.count();
  for (int c = 0; c < s.components; ++c)
    for (int i = 0; i < count; ++i) s.own_samples[c][i] = s.colors.sample(c, i);
  if (count == 1) {
    bool black = true;
    for (int c = 0; c < s.components; ++c) black = black && s.own_samples[c][0] == 0;
    for (int c = 0; c < s.components; ++c) s.own_samples[c][1] = black ? 255 : 0;
    count = 2;
  }
  return count;
}

void index_own_colors(ColorStage& s, int32_t first, int16_t count) {
  for (int16_t r = 0; r < count; ++r)
    s.colors.index(s.picture.row(first + r), static_cast<size_t>(s.width), s.index_rows[r]);
}

const uint8_t* next_kept_row(void* owner) {
  ColorStage& s = *static_cast<ColorStage*>(owner);
  return s.picture.row(s.rows_fed++);
}

void index_by_quantizer(ColorStage& s, int32_t, int16_t count) {
  quantizer_map_rows(*s.quantizer, count, s.index_rows);
}

QuantizerRequest request_of(const DecodeContext& ctx) {
  return {ctx.width, ctx.height, ctx.converted_components, ctx.wanted_colors, ctx.dither};
}

}  // namespace

ColorStage& color_stage_open(DecodeContext& ctx) {
  // A number of colours no map takes is the quantizer's to refuse, in its
  // words (a colour map has at least 8, a gray one 2), before anything is
  // kept; it refuses once its steps are chosen.
  if (ctx.wanted_colors < 2 || ctx.wanted_colors > PictureColors::most_colors)
    quantizer_open(ctx.arena, *ctx.errors, request_of(ctx), {});
  ColorStage& s = ctx.arena.make<ColorStage>(ctx.converted_components, ctx.wanted_colors);
  s.width = ctx.width;
  s.picture =
      request_image_buffer(*ctx.errors, ctx.full_image_bytes, ctx.height, ctx.width * s.components);
  return s;
}

RowSink color_stage_sink(ColorStage& stage) { return {keep_rows, &stage}; }

void color_stage_close(DecodeContext& ctx, ColorStage& s) {
  int16_t colors;
  ColorMap map;
  void (*index_batch)(ColorStage&, int32_t, int16_t);
  if (s.colors.fit()) {
    colors = own_map_of(s);
    map = ColorMap{s.own_map};
    index_batch = index_own_colors;
  } else {
    s.quantizer = &quantizer_open(ctx.arena, *ctx.errors, request_of(ctx), {next_kept_row, &s});
    colors = quantizer_colors(*s.quantizer);
    map = quantizer_map(*s.quantizer);
    index_batch = index_by_quantizer;
  }

  s.index_memory.resize(static_cast<size_t>(s.width) * picture_batch_rows);
  for (int r = 0; r < picture_batch_rows; ++r)
    s.index_rows[r] = s.index_memory.data() + static_cast<size_t>(r) * s.width;
  RowBatch batch{};
  batch.component[0] = s.index_rows;

  ctx.module->open_output(ctx);
  ctx.module->set_colormap(ctx, colors, map);
  for (int32_t first = 0; first < s.rows_kept; first += picture_batch_rows) {
    const auto count =
        static_cast<int16_t>(std::min<int32_t>(picture_batch_rows, s.rows_kept - first));
    index_batch(s, first, count);
    ctx.module->write_rows(ctx, count, batch);
  }
  release_image_buffer(s.picture);
}
