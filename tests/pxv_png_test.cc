// PNG output end to end: the pixels as two independent decoders (Pillow,
// ImageMagick) read them against pxv -P, the palette PNG of -q against the
// GIF of the same mapping, and the failures.
#include <gtest/gtest.h>

#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

// What Pillow sees of an indexed file (GIF or palette PNG): its mode, the
// palette entries the file holds, and the index of every pixel.
struct IndexedPicture {
  std::string mode;
  std::string palette;  // R, G, B a colour
  std::string indexes;
};

IndexedPicture read_indexed(const std::string& path) {
  const char script[] =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "sys.stdout.write(im.mode + '\\n')\n"
      "sys.stdout.flush()\n"
      "pal = bytes(im.palette.palette) if im.mode == 'P' else b''\n"
      "sys.stdout.buffer.write(b'%d\\n' % len(pal) + pal + im.tobytes())\n";
  const RunResult r = run_program({"/usr/bin/python3", "-c", script, path});
  IndexedPicture p;
  const size_t mode_end = r.out.find('\n');
  if (r.status != 0 || mode_end == std::string::npos) return p;
  p.mode = r.out.substr(0, mode_end);
  const size_t size_end = r.out.find('\n', mode_end + 1);
  const size_t palette_size = std::stoul(r.out.substr(mode_end + 1, size_end - mode_end - 1));
  p.palette = r.out.substr(size_end + 1, palette_size);
  p.indexes = r.out.substr(size_end + 1 + palette_size);
  return p;
}

Image as_rgb(const Image& img) {
  if (img.components == 3) return img;
  Image rgb{img.width, img.height, 3, {}};
  for (uint8_t v : img.pixels) rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
  return rgb;
}

// The IHDR's bit depth and colour type.
std::pair<int, int> png_format(const std::string& png) {
  if (png.size() < 26 || png.compare(1, 3, "PNG") != 0) return {-1, -1};
  return {static_cast<uint8_t>(png[24]), static_cast<uint8_t>(png[25])};
}

class PxvPng : public PxvTest {};

}  // namespace

TEST_F(PxvPng, ReadsBackAsThePpm) {
  const std::string colour = jpeg("c.jpg", make_test_card(203, 97));
  const std::string gray = jpeg("g.jpg", make_test_card(64, 41, 1));
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string in;
    int color_type;  // 2 RGB, 0 gray
  } cases[] = {
      {"RGB", {}, colour, 2},
      {"-g", {"-g"}, colour, 0},
      {"gray JPEG", {}, gray, 0},
      {"-K -b", {"-K", "-b"}, colour, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> png_args = c.options, ppm_args = c.options;
    png_args.insert(png_args.begin(), "-N");
    ppm_args.insert(ppm_args.begin(), "-P");
    const std::string png = convert(png_args, c.in, "o.png");
    const Image ppm = read_pnm(convert(ppm_args, c.in, "o.ppm"));
    ASSERT_GT(ppm.width, 0);
    EXPECT_EQ(png_format(read_file(png)), std::make_pair(8, c.color_type));
    const bool is_gray = c.color_type == 0;
    const Image pillow = decode_with_pillow(png, is_gray);
    EXPECT_EQ(pillow.components, ppm.components);
    EXPECT_TRUE(pillow.pixels == ppm.pixels) << "Pillow";
    EXPECT_TRUE(read_png(png).pixels == as_rgb(ppm).pixels) << "ImageMagick";
  }
}

// Pictures of several deflate chunks: the same file whatever the number of
// threads that deflate it, read back as -P writes the pixels, and no larger
// than netpbm's coder (libpng's defaults) makes of the same pixels.
TEST_F(PxvPng, SameFileForEveryThreadCount) {
  const std::string colour = jpeg("big.jpg", make_test_card(1100, 700));
  const std::string gray = jpeg("bigg.jpg", make_test_card(1500, 900, 1));
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string in;
  } cases[] = {
      {"RGB", {}, colour},
      {"gray", {}, gray},
      {"-q 16", {"-q", "16"}, colour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "-N");
    args.insert(args.end(), {c.in, dir.file("t.png")});
    args.insert(args.begin(), pxv_path());
    std::string first;
    for (const char* threads : {"1", "2", "7"}) {
      const RunResult r = run_program(args, "", {std::string("PX_THREADS=") + threads});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string png = read_file(dir.file("t.png"));
      if (first.empty()) first = png;
      EXPECT_TRUE(png == first) << threads << " threads";
    }
    std::vector<std::string> ppm_args = c.options;
    ppm_args.insert(ppm_args.begin(), "-P");
    const std::string ppm_path = convert(ppm_args, c.in, "t.ppm");
    const Image ppm = read_pnm(ppm_path);
    EXPECT_TRUE(read_png(dir.file("t.png")).pixels == as_rgb(ppm).pixels) << "ImageMagick";
    if (c.options.empty()) {
      EXPECT_TRUE(decode_with_pillow(dir.file("t.png"), ppm.components == 1).pixels == ppm.pixels)
          << "Pillow";
      const RunResult netpbm = run_program({"/usr/bin/pnmtopng", ppm_path});
      ASSERT_EQ(netpbm.status, 0) << netpbm.err;
      EXPECT_LE(static_cast<double>(first.size()), 1.03 * static_cast<double>(netpbm.out.size()));
    }
  }
}

TEST_F(PxvPng, ProgressAsTheOtherWriters) {
  const std::string in = jpeg("p.jpg", make_test_card(64, 40));
  for (const char* q : {"", "16"}) {
    std::vector<std::string> args = {"-N"};
    if (*q) args.insert(args.end(), {"-q", q});
    args.insert(args.end(), {in, dir.file("p.png")});
    const RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // 4:2:0: batches of 16 rows, two marks a batch; with -q too.
    EXPECT_EQ(r.out, "\r\nJPEG ==> PNG\r\n\x1b[s\nooooo\x1b[u\nOOOOO") << q;
  }
}

// -N -q N: the library's colour map, entry for entry, and the indexes the
// GIF writer gets, in the smallest depth that holds them.
TEST_F(PxvPng, PaletteIsTheGifsMap) {
  const std::string colour = jpeg("c.jpg", make_test_card(150, 90));
  const std::string gray = jpeg("g.jpg", make_test_card(70, 50, 1));
  struct Case {
    const char* q;
    std::string in;
    std::vector<std::string> more;
    int depth;
  } cases[] = {
      {"16", colour, {}, 4},       {"16", colour, {"-D"}, 4}, {"100", colour, {}, 8},
      {"1000", colour, {}, 8},     {"4", gray, {}, 2},        {"2", gray, {}, 1},
      {"7", colour, {"-g"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.q) + (c.in == gray ? " gray" : ""));
    std::vector<std::string> png_args = {"-N", "-q", c.q}, gif_args = {"-G", "-q", c.q};
    png_args.insert(png_args.end(), c.more.begin(), c.more.end());
    gif_args.insert(gif_args.end(), c.more.begin(), c.more.end());
    const std::string png = convert(png_args, c.in, "m.png");
    const std::string gif = convert(gif_args, c.in, "m.gif");
    EXPECT_EQ(png_format(read_file(png)), std::make_pair(c.depth, 3));
    const IndexedPicture p = read_indexed(png), g = read_indexed(gif);
    ASSERT_EQ(p.mode, "P");
    ASSERT_EQ(g.mode, "P");
    EXPECT_EQ(p.indexes, g.indexes);
    // The GIF's table is padded to a power of two; the PNG holds the map.
    const std::string& gif_table = g.palette;
    ASSERT_LE(p.palette.size(), gif_table.size());
    EXPECT_EQ(p.palette, gif_table.substr(0, p.palette.size()));
    uint8_t largest = 0;
    for (char i : g.indexes) largest = std::max(largest, static_cast<uint8_t>(i));
    EXPECT_LT(largest, p.palette.size() / 3);
    // And the pixels, as ImageMagick reads them, are what -P -q writes.
    // (-P takes no more than the library's 256; -N lowers the request.)
    std::vector<std::string> ppm_args = {"-P", "-q", std::to_string(std::min(std::stoi(c.q), 256))};
    ppm_args.insert(ppm_args.end(), c.more.begin(), c.more.end());
    EXPECT_TRUE(read_png(png).pixels == as_rgb(read_pnm(convert(ppm_args, c.in, "m.ppm"))).pixels);
  }
}

TEST_F(PxvPng, Failures) {
  // CMYK is refused when the module is chosen, as GIF refuses it.
  const std::string cmyk =
      jpeg("cmyk.jpg", make_test_card(16, 16, 4), {.h_sampling = 1, .v_sampling = 1});
  RunResult refused = pxv({"-N", cmyk, dir.file("k.png")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with("\nPNG output must be grayscale or RGB\n")) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(file_exists(dir.file("k.png")));  // a failed run leaves no file

  const std::string in = jpeg("f.jpg", make_test_card(300, 200));
  for (const char* q : {"", "16"}) {
    std::vector<std::string> args = {"-N"};
    if (*q) args.insert(args.end(), {"-q", q});
    args.insert(args.end(), {in, "/dev/full"});
    RunResult full = pxv(args);
    EXPECT_EQ(full.status, 1) << q;
    EXPECT_TRUE(full.err.ends_with("\nOutput file write error\n")) << full.err;
  }
}

// The last output letter wins, -N and -M among them.
TEST_F(PxvPng, LastOutputLetterWins) {
  const std::string in = jpeg("l.jpg", make_test_card(32, 16));
  const std::string png = read_file(convert({"-N"}, in, "a.png"));
  EXPECT_EQ(read_file(convert({"-M", "-G", "-N"}, in, "b.png")), png);
  EXPECT_EQ(read_file(convert({"-N", "-P"}, in, "c.ppm")), read_file(convert({"-P"}, in, "d.ppm")));
  EXPECT_EQ(read_file(convert({"-N", "-M"}, in, "e.mag")).substr(0, 6), "MAKI02");
}
