/*
 * Writes small JPEG files with chosen APP1 markers and checks the plan jpeg_plan_fit makes for
 * each. The plan helper goes through libjpeg's calls in the order the functions need: markers
 * asked for, header read, fit planned, decoding started. The size libjpeg reports after the start
 * is kept beside the plan, so the test also sees that the scaling set there really takes effect.
 */
#include "viewer/fit/jpeg_fit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <string>

#include "tests/support/exif_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The plan for a JPEG file, read as the run reads the header; and the
// size of the rows the library then hands out.
struct Planned {
  JpegFit fit;
  PictureSize rows;
};

Planned plan(const std::string& path, PixelShape shape) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_keep_exif(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  Planned p{jpeg_plan_fit(&cinfo, shape), {}};
  jpeg_start_decompress(&cinfo);
  p.rows = {static_cast<int32_t>(cinfo.output_width), static_cast<int32_t>(cinfo.output_height)};
  // No row has been read, and jpeg_finish_decompress would treat that as an error, which the
  // standard error handler answers by ending the process. Aborting drops the decoding at any
  // point.
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return p;
}

// Only the sizes matter here: a plain gradient encodes quickly.
Image gradient(PictureSize size) {
  Image image{size.width, size.height, 3, {}};
  for (int32_t y = 0; y < size.height; ++y)
    for (int32_t x = 0; x < size.width; ++x)
      for (int c = 0; c < 3; ++c) image.pixels.push_back(static_cast<uint8_t>(x + y + 40 * c));
  return image;
}

TEST(JpegFit, OrientationFittedSizeAndScaledDecoding) {
  // The length is given because of the zero inside: 28 characters, the zero and 12 more make 41.
  // Built from the bare literal, the string would stop at the zero.
  const std::string xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
  const struct {
    const char* what;
    PictureSize stored;
    std::vector<std::string> app1;
    PixelShape shape;
    Orientation orientation;
    PictureSize fitted;
    int16_t eighths;
    PictureSize decoded;
  } cases[] = {
      {"landscape", {1600, 1200}, {}, square_pixels, Orientation::upright, {533, 400}, 6, {1200, 900}},
      {"portrait stored on its side", {1200, 1600}, {exif_with_orientation(6)}, square_pixels,
       Orientation::turned_right, {533, 400}, 6, {900, 1200}},
      {"the same on 4:3", {1200, 1600}, {exif_with_orientation(6, 'M')}, tall_pixels,
       Orientation::turned_right, {640, 400}, 7, {1050, 1400}},
      {"XMP before EXIF", {1600, 1200}, {xmp, exif_with_orientation(8)}, square_pixels,
       Orientation::turned_left, {300, 400}, 4, {800, 600}},
      {"XMP alone", {1600, 1200}, {xmp}, square_pixels, Orientation::upright, {533, 400}, 6, {1200, 900}},
      {"inside the screen, upside down", {320, 200}, {exif_with_orientation(3)}, tall_pixels,
       Orientation::upside_down, {320, 200}, 8, {320, 200}},
  };
  TempDir dir;
  // The same stored picture needs 6/8 on square pixels but 7/8 on 4:3. There it fits as 640x400,
  // which is 400x640 as stored, so 1280 rows are wanted: 6/8 of 1600 gives 1200, 7/8 gives 1400.
  // With XMP before EXIF, 4/8 gives 800x600, exactly twice the stored-order target of 400x300.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JpegOptions options;
    options.app1 = c.app1;
    const std::string path = dir.file("in.jpg");
    ASSERT_TRUE(write_jpeg(path, gradient(c.stored), options));
    const Planned p = plan(path, c.shape);
    EXPECT_EQ(p.fit.orientation, c.orientation);
    EXPECT_EQ(p.fit.fitted.width, c.fitted.width);
    EXPECT_EQ(p.fit.fitted.height, c.fitted.height);
    EXPECT_EQ(p.fit.eighths, c.eighths);
    EXPECT_EQ(p.fit.decoded.width, c.decoded.width);
    EXPECT_EQ(p.fit.decoded.height, c.decoded.height);
    EXPECT_EQ(p.rows.width, c.decoded.width);
    EXPECT_EQ(p.rows.height, c.decoded.height);
  }
}

}  // namespace
