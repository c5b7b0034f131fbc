// The quantizer on rows from no JPEG against the library's own quantizing
// of a JPEG it decodes: a JPEG is decoded twice by libjpeg, once to plain
// pixels that are fed to the quantizer, once quantized by the library
// itself; map and indexes must be the same, byte for byte.
#include "viewer/color/library_quantizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/jpeg_messages.h"
#include "tools/testcard.h"

namespace {

struct Decoded {
  std::vector<std::vector<uint8_t>> rows;  // pixels, or indexes when quantized
  std::vector<std::vector<uint8_t>> map;   // by component
};

Decoded library_decode(const std::string& path, int colors, bool dither) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (colors > 0) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = colors;
    cinfo.dither_mode = dither ? JDITHER_FS : JDITHER_NONE;
    cinfo.two_pass_quantize = FALSE;
  }
  jpeg_start_decompress(&cinfo);
  Decoded out;
  const size_t row_bytes = size_t{cinfo.output_width} * cinfo.output_components;
  while (cinfo.output_scanline < cinfo.output_height) {
    std::vector<uint8_t> row(row_bytes);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    out.rows.push_back(row);
  }
  for (int c = 0; colors > 0 && c < cinfo.out_color_components; ++c)
    out.map.emplace_back(cinfo.colormap[c], cinfo.colormap[c] + cinfo.actual_number_of_colors);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return out;
}

struct Feed {
  const std::vector<std::vector<uint8_t>>* rows;
  size_t next = 0;
};

const uint8_t* next_row(void* owner) {
  Feed& feed = *static_cast<Feed*>(owner);
  return (*feed.rows)[feed.next++].data();
}

TEST(LibraryQuantizer, GivesTheMapAndIndexesOfTheLibrarysOwnQuantizing) {
  struct Case {
    int components;
    int colors;
    bool dither;
    int batch;  // rows asked for at a time
  } cases[] = {{3, 256, true, 8}, {3, 16, true, 1}, {3, 100, false, 7},
               {3, 8, true, 13},  {1, 2, true, 8},  {1, 200, false, 3}};
  const std::string path = testing::TempDir() + "/quantizer_card.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.components << " components, " << c.colors << " colours");
    ASSERT_TRUE(write_jpeg(path, make_test_card(97, 61, c.components)));
    const Decoded pixels = library_decode(path, 0, false);
    const Decoded reference = library_decode(path, c.colors, c.dither);

    RunArena arena;
    ErrorReporter reporter;
    Feed feed{&pixels.rows};
    LibraryQuantizer& q = quantizer_open(
        arena, reporter,
        {97, 61, static_cast<int16_t>(c.components), static_cast<int16_t>(c.colors), c.dither},
        {next_row, &feed});
    ASSERT_EQ(quantizer_colors(q), static_cast<int16_t>(reference.map[0].size()));
    for (int k = 0; k < c.components; ++k)
      EXPECT_EQ(std::vector<uint8_t>(quantizer_map(q).component[k],
                                     quantizer_map(q).component[k] + quantizer_colors(q)),
                reference.map[k]);
    std::vector<std::vector<uint8_t>> indexes(61, std::vector<uint8_t>(97));
    for (int y = 0; y < 61; y += c.batch) {
      const int count = std::min(c.batch, 61 - y);
      std::vector<uint8_t*> rows;
      for (int r = 0; r < count; ++r) rows.push_back(indexes[y + r].data());
      quantizer_map_rows(q, static_cast<int16_t>(count), rows.data());
    }
    EXPECT_EQ(indexes, reference.rows);
    EXPECT_EQ(feed.next, 61u);  // every row taken, once
  }
}

}  // namespace
