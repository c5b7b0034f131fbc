// pxv -f as a user runs it, and tools/fit_jpeg (the same path for a JPEG,
// as a program of its own): the sizes on both monitors, the EXIF
// orientations, the light of fine detail, every output and the screens,
// held against ImageMagick's -auto-orient for the turns and its
// linear-light Lanczos resize of the full decode for the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/exif_fixture.h"
#include "tests/support/picture_files.h"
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

// The programs that fit a picture and write it as PPM/PGM: the option
// words that come before the input and the output.
struct FitProgram {
  const char* name;
  std::vector<std::string> command;
};
const FitProgram fit_programs[] = {{"pxv", {}}, {"fit_jpeg", {FIT_JPEG_BINARY}}};
void PrintTo(const FitProgram& program, std::ostream* os) { *os << program.name; }

std::vector<std::string> pxv_fit(std::vector<std::string> options) {
  options.insert(options.begin(), {pxv_path(), "-f", "-P"});
  return options;
}

Image fitted_by(const FitProgram& program, const std::string& in,
                const std::vector<std::string>& env = {}) {
  TempDir dir;
  const std::string out = dir.file("fit.ppm");
  std::vector<std::string> argv = program.command.empty() ? pxv_fit({}) : program.command;
  argv.insert(argv.end(), {in, out});
  const RunResult r = run_program(argv, "", env);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_pnm(out);
}

std::string size_of(const Image& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height);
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

class FitPath : public testing::TestWithParam<FitProgram> {};

INSTANTIATE_TEST_SUITE_P(Both, FitPath, testing::ValuesIn(fit_programs),
                         [](const testing::TestParamInfo<FitProgram>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(FitPath, EachOrientationUprightAsImageMagickTurnsIt) {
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
    const Image fit = fitted_by(GetParam(), jpeg);
    const Image ref = reference(jpeg, size);
    ASSERT_EQ(std::to_string(fit.width) + "x" + std::to_string(fit.height), size);
    EXPECT_GE(psnr(fit, ref), 35);
  }
}

TEST_P(FitPath, TheMonitorsPixelShape) {
  TempDir dir;
  const std::string jpeg = dir.file("card.jpg");
  ASSERT_TRUE(write_jpeg(jpeg, waves(1600, 1200)));
  const struct {
    const char* aspect;
    const char* size;
    int width, height;
  } cases[] = {{"PC98_ASPECT=1:1", "533x400", 533, 400}, {"PC98_ASPECT=4:3", "640x400", 640, 400}};
  for (const auto& c : cases) {
    const Image fit = fitted_by(GetParam(), jpeg, {c.aspect});
    ASSERT_EQ(fit.width, c.width) << c.aspect;
    ASSERT_EQ(fit.height, c.height) << c.aspect;
    EXPECT_GE(psnr(fit, reference(jpeg, c.size)), 40) << c.aspect;
  }
}

TEST_P(FitPath, StripesAtHalfTheirWidthAreTheLightOfMidGray) {
  TempDir dir;
  Image stripes{1280, 800, 1, {}};
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1280; ++x) stripes.pixels.push_back(x % 2 ? 255 : 0);
  JpegOptions options;
  options.quality = 100;
  std::vector<std::string> inputs = {dir.file("stripes.jpg")};
  ASSERT_TRUE(write_jpeg(inputs[0], stripes, options));
  if (GetParam().command.empty()) {  // pxv reads a PGM too, with no scaled decoding
    inputs.push_back(dir.file("stripes.pgm"));
    write_file(inputs[1], pnm_bytes(stripes));
  }
  for (const std::string& in : inputs) {
    const Image fit = fitted_by(GetParam(), in);
    ASSERT_EQ(size_of(fit), "640x400") << in;
    double sum = 0;
    for (const uint8_t v : fit.pixels) sum += v;
    EXPECT_GE(sum / fit.pixels.size(), 175) << in;
    EXPECT_LE(sum / fit.pixels.size(), 200) << in;
  }
}

class PxvFit : public testing::Test {
 protected:
  // pxv's run with the options; the run must succeed.
  RunResult pxv(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), pxv_path());
    RunResult r = run_program(args, "", env);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  // What pxv -f -P makes of the file.
  Image fitted(const std::string& in, const std::vector<std::string>& env = {}) {
    const std::string out = dir.file("fitted.ppm");
    pxv({"-f", "-P", in, out}, env);
    return read_pnm(out);
  }
  // The screen an output letter shows, from its snapshot at the key wait.
  Image screen(const std::string& letter, const std::vector<std::string>& options,
               const std::string& in) {
    const std::string shot = dir.file("screen.png");
    std::remove(shot.c_str());
    std::vector<std::string> args = {letter};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(in);
    pxv(args, {"PC98_SNAPSHOT=" + shot});
    return read_png(shot);
  }
  TempDir dir;
};

// A picture of two halves, red above blue: where the screen shows it
// whole, the red half and the blue one are each 200 lines.
Image red_over_blue(int width, int height) {
  Image image{width, height, 3, {}};
  image.pixels.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at(x, y)[y < height / 2 ? 0 : 2] = 255;
  return image;
}

TEST_F(PxvFit, SizesOnBothMonitorsFromEverySource) {
  const struct {
    int width, height;
    const char* kind;  // "jpeg", "ppm" or "png"
    const char* square;
    const char* tall;  // PC98_ASPECT=4:3
  } cases[] = {
      {4000, 3000, "jpeg", "533x400", "640x400"}, {3000, 4000, "jpeg", "300x400", "360x400"},
      {4000, 1000, "jpeg", "640x160", "640x133"}, {320, 200, "jpeg", "320x200", "320x200"},
      {1600, 1200, "png", "533x400", "640x400"},  {1200, 1600, "ppm", "300x400", "360x400"},
      {1600, 400, "ppm", "640x160", "640x133"},   {320, 200, "png", "320x200", "320x200"},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "." + c.kind;
    SCOPED_TRACE(name);
    const std::string in = dir.file(name);
    const Image card = make_test_card(c.width, c.height);
    if (std::string(c.kind) == "jpeg")
      ASSERT_TRUE(write_jpeg(in, card));
    else if (std::string(c.kind) == "png")
      ASSERT_TRUE(write_png_with_imagemagick(in, card, false));
    else
      write_file(in, pnm_bytes(card));
    EXPECT_EQ(size_of(fitted(in)), c.square);
    EXPECT_EQ(size_of(fitted(in, {"PC98_ASPECT=1:1"})), c.square);
    EXPECT_EQ(size_of(fitted(in, {"PC98_ASPECT=4:3"})), c.tall);
    if (c.width <= 640 && c.height <= 400) {  // a picture inside the screen goes on as it is
      pxv({"-P", in, dir.file("plain.ppm")});
      EXPECT_EQ(read_file(dir.file("fitted.ppm")), read_file(dir.file("plain.ppm")));
    }
  }
}

// What -d says of a fitted JPEG: the sizes, the scaled decoding, the turn.
TEST_F(PxvFit, DebugPrintoutSaysWhatTheFitDid) {
  const std::string in = dir.file("photo.jpg");
  JpegOptions options;
  options.app1 = {exif_with_orientation(6)};
  ASSERT_TRUE(write_jpeg(in, make_test_card(4000, 3000), options));
  const RunResult r = pxv({"-d", "-f", "-P", in, dir.file("out.ppm")});
  EXPECT_NE(r.err.find("Fitted 4000x3000 to 300x400, decoded at 2/8, EXIF orientation 6\n"),
            std::string::npos)
      << r.err;
}

// Upright pixel (x, y) of a picture w x h upright, as EXIF defines the
// eight orientations: the stored pixel it shows.
std::pair<int, int> stored_pixel(int orientation, int x, int y, int w, int h) {
  switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, w - 1 - x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {h - 1 - y, x};
    default: return {x, y};
  }
}

TEST_F(PxvFit, EachExifOrientationTurnsASmallPictureExactly) {
  // 48x32 of six flat blocks, each its own colour: inside the screen, so
  // -f only turns it, and every upright pixel is the stored one EXIF
  // names, sample for sample. Without -f the orientation is not looked at.
  Image card{48, 32, 3, {}};
  card.pixels.resize(48 * 32 * 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      const int block = x / 16 + 3 * (y / 16);
      uint8_t* p = card.at(x, y);
      p[0] = uint8_t(40 * block), p[1] = uint8_t(255 - 30 * block), p[2] = uint8_t(block % 2 * 200);
    }
  JpegOptions options;
  options.quality = 100;
  options.h_sampling = options.v_sampling = 1;
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(testing::Message() << "orientation " << o);
    options.app1 = {exif_with_orientation(o, o % 2 ? 'I' : 'M')};
    const std::string in = dir.file("card.jpg");
    ASSERT_TRUE(write_jpeg(in, card, options));
    pxv({"-P", in, dir.file("plain.ppm")});
    const Image stored = read_pnm(dir.file("plain.ppm"));
    ASSERT_EQ(size_of(stored), "48x32");
    const Image upright = fitted(in);
    const int w = o >= 5 ? 32 : 48, h = o >= 5 ? 48 : 32;
    ASSERT_EQ(upright.width, w);
    ASSERT_EQ(upright.height, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto [sx, sy] = stored_pixel(o, x, y, w, h);
        wrong += std::memcmp(upright.at(x, y), stored.at(sx, sy), 3) != 0;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PxvFit, EveryFileOutputAtTheFittedSize) {
  // Each output of the fitted photo is the same output of its fitted PPM
  // (pxv reads that too): written at 533x400, its colours mapped after
  // the fit.
  const std::string in = dir.file("photo.jpg");
  ASSERT_TRUE(write_jpeg(in, make_test_card(4000, 3000)));
  const std::string ppm = dir.file("photo.ppm");
  pxv({"-f", "-P", in, ppm});
  const std::string palette = dir.file("palette.gif");  // for -c
  pxv({"-q", "16", "-G", in, palette});
  const struct {
    std::vector<std::string> options;
    const char* kind;  // for read_back
  } cases[] = {{{"-F"}, "q0"},  {{"-i"}, "q0"},  {{"-T"}, "targa"},         {{"-N"}, "png"},
               {{"-G"}, "gif"}, {{"-M"}, "mag"}, {{"-q", "16", "-P"}, "ppm"},
               {{"-c", palette, "-M"}, "mag"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options.back());
    const std::string fitted_out = dir.file("fitted.out"), plain_out = dir.file("plain.out");
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "-f");
    args.insert(args.end(), {in, fitted_out});
    pxv(args);
    args = c.options;
    args.insert(args.end(), {ppm, plain_out});
    pxv(args);
    const Image back = read_back(fitted_out, c.kind, false, 533, 400);
    ASSERT_EQ(size_of(back), "533x400");
    EXPECT_EQ(max_difference(back, read_back(plain_out, c.kind, false, 533, 400)), 0);
  }
}

TEST_F(PxvFit, ACmykPictureIsFittedAsInkAndMappedAfterTheFit) {
  const std::string in = dir.file("cmyk.jpg");
  ASSERT_TRUE(write_jpeg(in, make_test_card(1600, 1200, 4)));
  const std::string out = dir.file("cmyk.q0");
  pxv({"-f", "-q", "16", "-F", in, out});
  const Image back = read_back(out, "q0", false, 533, 400);
  ASSERT_EQ(size_of(back), "533x400");
  EXPECT_LE(color_count(back), 16u);
}

TEST_F(PxvFit, APhotoAgainstALinearLightLanczosResizeOfItsFullDecode) {
  const std::string in = dir.file("photo.jpg");
  ASSERT_TRUE(write_jpeg(in, waves(4000, 3000)));
  const struct {
    const char* aspect;
    const char* size;
  } cases[] = {{"PC98_ASPECT=1:1", "533x400"}, {"PC98_ASPECT=4:3", "640x400"}};
  for (const auto& c : cases) {
    const Image fit = fitted(in, {c.aspect});
    ASSERT_EQ(size_of(fit), c.size) << c.aspect;
    EXPECT_GE(psnr(fit, reference(in, c.size)), 40) << c.aspect;
  }
}

TEST_F(PxvFit, TheHpfBoardShowsTheWholeFittedPictureCentred) {
  // 533x400 from column 53 on, every line, whatever -x says; the rest
  // black.
  const std::string in = dir.file("photo.jpg");
  ASSERT_TRUE(write_jpeg(in, make_test_card(4000, 3000)));
  const Image picture = fitted(in);
  Image want{640, 400, 3, std::vector<uint8_t>(640 * 400 * 3, 0)};
  for (int y = 0; y < 400; ++y)
    std::memcpy(want.at(53, y), picture.at(0, y), 533 * 3);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-f"}, std::vector<std::string>{"-f", "-x", "100"}}) {
    const Image shown = screen("-H", options, in);
    EXPECT_EQ(max_difference(shown, want), 0) << options.size();
  }
}

// Mean of one channel over a box of the screen.
double channel_mean(const Image& shot, int c, int left, int top, int right, int bottom) {
  double sum = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) sum += shot.at(x, y)[c];
  return sum / ((right - left) * (bottom - top));
}

TEST_F(PxvFit, TheGraphicsScreensShowThePictureNotItsCorner) {
  // Without -f a 4000x3000 picture shows its lower-left 640x400, all
  // blue here; fitted, the red half above the blue one, centred as these
  // screens place a small picture (力技 from a whole byte of its planes,
  // column 56: black beside it).
  const std::string in = dir.file("halves.jpg");
  ASSERT_TRUE(write_jpeg(in, red_over_blue(4000, 3000)));
  const struct {
    const char* letter;
    bool black_beside;  // 386M's and 16色's cleared screen is their palette's first colour
  } cases[] = {{"-W", true}, {"-m", false}, {"-A", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    const Image shot = screen(c.letter, {"-f"}, in);
    ASSERT_EQ(size_of(shot), "640x400");
    EXPECT_GT(channel_mean(shot, 0, 64, 8, 580, 192), 200);
    EXPECT_LT(channel_mean(shot, 2, 64, 8, 580, 192), 40);
    EXPECT_GT(channel_mean(shot, 2, 64, 208, 580, 392), 200);
    EXPECT_LT(channel_mean(shot, 0, 64, 208, 580, 392), 40);
    if (!c.black_beside) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(channel_mean(shot, k, 0, 0, 56, 400), 0);
      EXPECT_EQ(channel_mean(shot, k, 589, 0, 640, 400), 0);
    }
  }
}

}  // namespace
