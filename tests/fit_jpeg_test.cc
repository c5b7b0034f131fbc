// pxv -f's path for a JPEG (tools/fit_jpeg) run as a user runs it, held
// against ImageMagick: its -auto-orient for the EXIF orientations and its
// linear-light Lanczos resize of the full decode for the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/exif_fixture.h"
#include "tests/support/test_support.h"

namespace {

// ImageMagick's fit of the file: turned upright, resized in linear light.
Image reference(const std::string& jpeg, const std::string& size) {
  TempDir dir;
  const std::string out = dir.file("ref.ppm");
  const RunResult r = run_program({"/usr/bin/convert", jpeg, "-auto-orient", "-colorspace", "RGB",
                                   "-filter", "Lanczos", "-resize", size + "!", "-colorspace",
                                   "sRGB", "-depth", "8", out});
  EXPECT_EQ(r.status, 0) << r.err;
  return read_pnm(out);
}

Image fitted(const std::string& jpeg, const std::vector<std::string>& env = {}) {
  TempDir dir;
  const std::string out = dir.file("fit.ppm");
  const RunResult r = run_program({FIT_JPEG_BINARY, jpeg, out}, "", env);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_pnm(out);
}

// Smooth waves and edges without pixel noise, as a photograph's detail
// mostly is: the scaled decoding averages in sRGB values what the filter
// would have averaged in light, which noise at every pixel shows (the
// test card's loses about 14 dB that way), a photograph hardly.
Image waves(int width, int height) {
  Image image{width, height, 3, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        image.pixels.push_back(static_cast<uint8_t>(
            128 + 90 * std::sin(x / (9.0 + 4 * c) + y / 23.0) * std::cos(y / (17.0 - 3 * c)) +
            30 * ((x / 64 + y / 48) % 2)));
  return image;
}

TEST(FitJpeg, EachOrientationUprightAsImageMagickTurnsIt) {
  // A picture of 900x600 stored as each orientation would store it,
  // fitted upright: 600x400, or 267x400 where the sides swap. (It is
  // decoded at full size, 900x600 not being twice its fitted size, with
  // the viewer's own inverse DCT: about 41 dB from ImageMagick's decode.)
  // A turn the wrong way round leaves it below 15 dB.
  TempDir dir;
  const Image card = waves(900, 600);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(testing::Message() << "orientation " << o);
    JpegOptions options;
    options.quality = 95;
    options.app1 = {exif_with_orientation(o, o % 2 ? 'I' : 'M')};
    const std::string jpeg = dir.file("card.jpg");
    ASSERT_TRUE(write_jpeg(jpeg, card, options));
    const std::string size = o >= 5 ? "267x400" : "600x400";
    const Image fit = fitted(jpeg);
    const Image ref = reference(jpeg, size);
    ASSERT_EQ(std::to_string(fit.width) + "x" + std::to_string(fit.height), size);
    EXPECT_GE(psnr(fit, ref), 35);
  }
}

TEST(FitJpeg, TheMonitorsPixelShape) {
  TempDir dir;
  const std::string jpeg = dir.file("card.jpg");
  ASSERT_TRUE(write_jpeg(jpeg, waves(1600, 1200)));
  const struct {
    const char* aspect;
    const char* size;
    int width, height;
  } cases[] = {{"PC98_ASPECT=1:1", "533x400", 533, 400}, {"PC98_ASPECT=4:3", "640x400", 640, 400}};
  for (const auto& c : cases) {
    const Image fit = fitted(jpeg, {c.aspect});
    ASSERT_EQ(fit.width, c.width) << c.aspect;
    ASSERT_EQ(fit.height, c.height) << c.aspect;
    EXPECT_GE(psnr(fit, reference(jpeg, c.size)), 40) << c.aspect;
  }
}

TEST(FitJpeg, StripesAtHalfTheirWidthAreTheLightOfMidGray) {
  TempDir dir;
  Image stripes{1280, 800, 1, {}};
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1280; ++x) stripes.pixels.push_back(x % 2 ? 255 : 0);
  JpegOptions options;
  options.quality = 100;
  const std::string jpeg = dir.file("stripes.jpg");
  ASSERT_TRUE(write_jpeg(jpeg, stripes, options));
  const Image fit = fitted(jpeg);
  ASSERT_EQ(fit.width, 640);
  ASSERT_EQ(fit.height, 400);
  double sum = 0;
  for (const uint8_t v : fit.pixels) sum += v;
  EXPECT_GE(sum / fit.pixels.size(), 175);
  EXPECT_LE(sum / fit.pixels.size(), 200);
}

}  // namespace
