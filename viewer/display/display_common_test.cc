/*
 * Checks the placement arithmetic and the row conversion as plain calculations, with no board or
 * screen involved. Both tests describe their rows in a DecodeContext. The first runs a table of
 * sizes and start columns through place_image and on into pixel_span; the second gives row_samples
 * small rows in each form and compares the values its pointers lead to.
 */
#include "viewer/display/display_common.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A context of the size and kind of rows the display functions look at.
struct Rows {
  int32_t width, height;
  int16_t converted, delivered;
  ColorSpace space = ColorSpace::RGB;
  bool map_colors = false;
};

// Leaves ctx.settings alone, so a test may set start_column before or after it.
void describe(DecodeContext& ctx, const Rows& rows) {
  ctx.width = rows.width;
  ctx.height = rows.height;
  ctx.converted_components = rows.converted;
  ctx.delivered_components = rows.delivered;
  ctx.output_space = rows.space;
  ctx.map_colors = rows.map_colors;
}

}  // namespace

// Sizes on both sides of 640 and 400, with the edge values of start_column; for 1x1, (400 - 1) / 2
// = 199 and (640 - 1) / 2 = 319.
TEST(PlaceImage, PlacementAndSpan) {
  struct Case {
    int32_t width, height;
    int16_t start_column;
    int16_t top_line, first_column, column_offset, columns;
  } cases[] = {
      {640, 400, 0, 0, 0, 0, 640},
      {639, 400, 0, 0, 0, 0, 639},   // the spare column is on the right
      {1, 1, 0, 199, 319, 0, 1},
      {3, 3, 0, 198, 318, 0, 3},
      {640, 401, 0, 0, 0, 0, 640},
      {700, 32767, 60, 0, 0, 60, 640},
      {700, 500, 61, 0, 0, 0, 640},   // 700 < 701
      {700, 10, 640, 195, 0, 0, 640},
      {1280, 10, 640, 195, 0, 640, 640},
      {640, 10, 100, 195, 0, 0, 640},  // not wider than the screen
      {700, 10, -1, 195, 0, 0, 640},   // would read before the row
      {700, 10, INT16_MIN, 195, 0, 0, 640},
      // The 16-bit sum with 640 wraps from 32128 on: taken as 0.
      {65535, 10, 32128, 195, 0, 0, 640},
      {65535, 10, INT16_MAX, 195, 0, 0, 640},
      {65535, 10, 32127, 195, 0, 32127, 640},
  };
  for (const Case& c : cases) {
    DecodeContext ctx;
    ctx.settings.start_column = c.start_column;
    describe(ctx, {c.width, c.height, 3, 3});
    const Placement p = place_image(ctx);
    const PixelSpan span = pixel_span(ctx, p);
    EXPECT_EQ(p.top_line, c.top_line) << c.width << "x" << c.height << " -x " << c.start_column;
    EXPECT_EQ(p.first_column, c.first_column) << c.width << " -x " << c.start_column;
    EXPECT_EQ(p.column_offset, c.column_offset) << c.width << " -x " << c.start_column;
    EXPECT_EQ(span.first_column, c.first_column);
    EXPECT_EQ(span.first_image_column, c.column_offset);
    EXPECT_EQ(span.columns, c.columns) << c.width << " -x " << c.start_column;
    // These two hold whatever the table says: the span ends inside the image row and inside the
    // screen.
    EXPECT_LE(span.first_image_column + span.columns, c.width);
    EXPECT_LE(span.first_column + span.columns, screen_columns);
  }
}

TEST(RowSamples, EveryFormAsRedGreenBlue) {
  // Two rows of width 4; the span shows image columns 1..3.
  std::vector<uint8_t> r0 = {1, 2, 3, 4}, r1 = {5, 6, 7, 8};
  std::vector<uint8_t> g0 = {11, 12, 13, 14}, g1 = {15, 16, 17, 18};
  std::vector<uint8_t> b0 = {21, 22, 23, 24}, b1 = {25, 26, 27, 28};
  uint8_t* red[] = {r0.data(), r1.data()};
  uint8_t* green[] = {g0.data(), g1.data()};
  uint8_t* blue[] = {b0.data(), b1.data()};
  // Screen column 10, three columns, from image column 1; the 10 plays no part in row_samples,
  // whose pointers start at the image column.
  const PixelSpan span = {10, 3, 1};
  // Copies the values out, since the next mapped call may overwrite translated.
  auto samples = [](const RowSamples& s) {
    std::vector<int> v;
    for (const uint8_t* p : {s.red, s.green, s.blue})
      for (int x = 0; x < 3; ++x) v.push_back(p[x]);
    return v;
  };

  TranslatedRow translated;

  DecodeContext rgb;
  describe(rgb, {4, 2, 3, 3});
  const RowBatch rgb_rows = {{red, green, blue, nullptr}};
  EXPECT_EQ(samples(row_samples(rgb, rgb_rows, 1, span, {}, translated)),
            (std::vector<int>{6, 7, 8, 16, 17, 18, 26, 27, 28}));

  DecodeContext gray;
  describe(gray, {4, 2, 1, 1, ColorSpace::Grayscale});
  const RowBatch gray_rows = {{red, nullptr, nullptr, nullptr}};
  EXPECT_EQ(samples(row_samples(gray, gray_rows, 0, span, {}, translated)),
            (std::vector<int>{2, 3, 4, 2, 3, 4, 2, 3, 4}));

  // Colour indexes through an RGB map of 9 colours, and a gray map.
  std::vector<uint8_t> mr(9), mg(9), mb(9);
  // Each component has its own range of values, so a swapped plane or a wrong index shows in the
  // result.
  for (int i = 0; i < 9; ++i) mr[i] = 100 + i, mg[i] = 150 + i, mb[i] = 200 + i;
  uint8_t* rgb_map[] = {mr.data(), mg.data(), mb.data()};
  std::vector<uint8_t> i0 = {0, 8, 3, 5};
  uint8_t* index[] = {i0.data()};
  const RowBatch index_rows = {{index, nullptr, nullptr, nullptr}};
  DecodeContext mapped;
  describe(mapped, {4, 2, 3, 1, ColorSpace::RGB, true});
  // Image columns 1 to 3 hold indexes 8, 3 and 5, so red reads 108, 103 and 105; index 8 is the
  // last of the 9 entries.
  EXPECT_EQ(samples(row_samples(mapped, index_rows, 0, span,
                                keep_colormap(mapped, 9, ColorMap{rgb_map}), translated)),
            (std::vector<int>{108, 103, 105, 158, 153, 155, 208, 203, 205}));
  DecodeContext gray_mapped;
  describe(gray_mapped, {4, 2, 1, 1, ColorSpace::Grayscale, true});
  uint8_t* gray_map[] = {mg.data()};
  // The map has one plane here, and converted_components of 1 keeps row_samples from reading a
  // second.
  EXPECT_EQ(samples(row_samples(gray_mapped, index_rows, 0, span,
                                keep_colormap(gray_mapped, 9, ColorMap{gray_map}), translated)),
            (std::vector<int>{158, 153, 155, 158, 153, 155, 158, 153, 155}));
}
