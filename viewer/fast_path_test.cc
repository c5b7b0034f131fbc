// The viewer's steps in a scaled decoding (pxv -f): its inverse DCT makes
// whole 8x8 blocks and stays out; the library's own scaled ones decode,
// and the viewer's colour conversion still converts their rows.
#include "viewer/fast_path.h"

#include <gtest/gtest.h>

#define JPEG_INTERNALS
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "tests/support/test_support.h"

namespace {

// The picture libjpeg decodes at scale_num / 8, with or without the
// viewer's hooks.
Image decode(const std::string& path, unsigned int eighths, bool hooks) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = eighths;
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&cinfo);
  if (hooks) install_decoding_hooks(&cinfo, 1);
  Image image{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
              cinfo.output_components, {}};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * image.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.at(0, static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return image;
}

TEST(FastPath, ScaledDecodingKeepsTheLibrarysInverseDct) {
  const struct {
    const char* what;
    int components, h_sampling, v_sampling;
  } cases[] = {{"4:2:0", 3, 2, 2}, {"4:4:4", 3, 1, 1}, {"gray", 1, 1, 1}};
  TempDir dir;
  for (const auto& c : cases) {
    JpegOptions options;
    options.h_sampling = c.h_sampling;
    options.v_sampling = c.v_sampling;
    const std::string path = dir.file("in.jpg");
    ASSERT_TRUE(write_jpeg(path, make_test_card(200, 150, c.components), options));
    for (const unsigned int eighths : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << eighths << "/8");
      const Image library = decode(path, eighths, false);
      const Image viewer = decode(path, eighths, true);
      ASSERT_EQ(viewer.width, (200 * static_cast<int>(eighths) + 7) / 8);
      // The fast colour conversion is at most a step off the library's.
      EXPECT_LE(max_difference(viewer, library), 1);
    }
  }
}

}  // namespace
