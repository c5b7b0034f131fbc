// pxv's three displays on the PC-9801's own graphics screen, -W ("力技",
// two alternating 16-colour pages), -m (386M, 256 colours) and -A (16色,
// the standard 16-colour screen in MAG's colours), as a user meets them:
// pictures read back from snapshots of the emulated screen (for -W the mix
// the eye sees; for -A against the MAG file -M writes), keys piped in, the
// machine's trace of port writes and BIOS calls, Ctrl-Break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "tests/support/machine_replay.h"
#include "tests/support/mag_string_source.h"
#include "tests/support/test_support.h"

namespace {

constexpr char set_up_text[] = "\x1b[2J\x1b[>5h\x1b[>1h\n";
constexpr char bell_line[] = "\x07\n";
constexpr char end_text[] = "\x1b[2J\n\x1b[>5l\x1b[m\x1b[>1l\n";
constexpr char no_memory_line[] = "\nNot enough memory.\n\n";

// The keys as a terminal sends them.
constexpr char up[] = "\x1b[A", down[] = "\x1b[B", esc[] = "\x1b";

using WhiteAt = std::function<bool(int x, int y)>;

// A black-and-white picture stored so that every sample decodes to exactly
// 0 or 255: 4:4:4 at quality 100, each 8x8 block of one colour.
Image black_and_white(int width, int height, const WhiteAt& white, int components = 3) {
  Image image;
  image.width = width;
  image.height = height;
  image.components = components;
  image.pixels.resize(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::fill_n(image.at(x, y), components, white(x, y) ? 255 : 0);
  return image;
}

JpegOptions lossless_blocks() {
  JpegOptions o;
  o.quality = 100;
  o.h_sampling = o.v_sampling = 1;
  return o;
}

// Screen pixels whose colour is not the gray level (0 or 255) that level
// gives; a level below 0 leaves the pixel unchecked.
int wrong_pixels(const Image& shot, const std::function<int(int x, int line)>& level) {
  if (shot.width != 640 || shot.height != 400) return -1;
  int wrong = 0;
  for (int line = 0; line < 400; ++line) {
    for (int x = 0; x < 640; ++x) {
      const int want = level(x, line);
      const uint8_t* got = shot.at(x, line);
      if (want >= 0 && (got[0] != want || got[1] != want || got[2] != want)) ++wrong;
    }
  }
  return wrong;
}

// A 4x4 box mean of every pixel: what the eye takes from an ordered dither.
Image box_mean(const Image& image) {
  Image out = image;
  for (int y = 0; y + 4 <= image.height; ++y) {
    for (int x = 0; x + 4 <= image.width; ++x) {
      for (int c = 0; c < image.components; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx) sum += image.at(x + dx, y + dy)[c];
        out.at(x, y)[c] = static_cast<uint8_t>(sum / 16);
      }
    }
  }
  return out;
}

// The part of shot at (left, top) as large as like, as RGB.
Image crop(const Image& shot, int left, int top, const Image& like) {
  Image out;
  out.width = like.width;
  out.height = like.height;
  out.components = 3;
  out.pixels.resize(static_cast<size_t>(like.width) * like.height * 3);
  for (int y = 0; y < like.height; ++y)
    for (int x = 0; x < like.width; ++x) std::copy_n(shot.at(left + x, top + y), 3, out.at(x, y));
  return out;
}

Image as_rgb(const Image& image) {
  if (image.components == 3) return image;
  Image out = image;
  out.components = 3;
  out.pixels.clear();
  for (uint8_t v : image.pixels) out.pixels.insert(out.pixels.end(), 3, v);
  return out;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The trace from the last key wait (DOS or BIOS) on.
std::string after_last_key_wait(const std::string& trace) {
  const size_t dos = trace.rfind("int 21 ah=07"), bios = trace.rfind("int 18 ah=00");
  size_t at = dos == std::string::npos ? bios
              : bios == std::string::npos ? dos
                                          : std::max(dos, bios);
  return at == std::string::npos ? trace : trace.substr(at);
}

// The 16-colour palette of the machine, as (red, green, blue) intensities.
std::vector<std::vector<int>> palette16(const pc98::GraphicsDevice& graphics) {
  std::vector<std::vector<int>> entries;
  for (int i = 0; i < 16; ++i) {
    const auto c = graphics.palette16(i);
    entries.push_back({c.r, c.g, c.b});
  }
  return entries;
}

// The palette the displays leave behind: the eight digital colours, then
// the same dim.
std::vector<std::vector<int>> restore_palette() {
  std::vector<std::vector<int>> entries;
  for (int i = 0; i < 16; ++i) {
    const int level = i < 8 ? 15 : 8;
    entries.push_back({i & 2 ? level : 0, i & 4 ? level : 0, i & 1 ? level : 0});
  }
  return entries;
}

// The restore palette as set_palette writes it, entry by entry.
std::string restore_palette_writes() {
  std::string text;
  char line[96];
  for (int i = 0; i < 16; ++i) {
    const int level = i < 8 ? 15 : 8;
    std::snprintf(line, sizeof line, "out a8 %02x\nout aa %02x\nout ac %02x\nout ae %02x\n", i,
                  i & 4 ? level : 0, i & 2 ? level : 0, i & 1 ? level : 0);
    text += line;
  }
  return text;
}

// A MAG file as the project's decoder reads it: its palette and its
// picture through the palette.
struct MagFile {
  int colors = 0;
  std::vector<std::vector<int>> palette;  // red, green, blue
  Image rgb;
};

MagFile read_mag(const std::string& path) {
  const std::string bytes = read_file(path);
  StringSource source(bytes);
  MagDecoder decoder(source, {[](void*, const char* message) { throw std::runtime_error(message); },
                              nullptr});
  decoder.open();
  const MagPicture& p = decoder.picture();
  MagFile m;
  m.colors = p.colors;
  for (int i = 0; i < p.colors; ++i)
    m.palette.push_back({p.palette[i][0], p.palette[i][1], p.palette[i][2]});
  m.rgb = Image{p.width, p.height, 3, {}};
  std::vector<uint8_t> row(static_cast<size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    decoder.read_row(row.data());
    for (uint8_t i : row) m.rgb.pixels.insert(m.rgb.pixels.end(), p.palette[i], p.palette[i] + 3);
  }
  return m;
}

// Columns from left and rows from top of image, width x height of them.
Image part(const Image& image, int left, int top, int width, int height) {
  Image out{width, height, 3, {}};
  for (int y = top; y < top + height; ++y)
    out.pixels.insert(out.pixels.end(), image.at(left, y), image.at(left, y) + 3 * width);
  return out;
}

// Where the graphics-screen displays put a row's first pixel: at bit 7 of
// byte 40 - (width + 7) / 16, or of byte 0.
int first_screen_column(int width) { return 8 * std::max(0, 40 - (width + 7) / 16); }

class GraphicsScreen : public testing::Test {
 protected:
  std::string jpeg(const std::string& name, const Image& image,
                   const JpegOptions& options = lossless_blocks()) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(write_jpeg(path, image, options));
    return path;
  }
  // pxv with the arguments and the keys; every key wait leaves shot-N.png
  // (N from 1) and the machine's trace is kept in trace.
  RunResult pxv(std::vector<std::string> args, const std::string& keys = "",
                std::vector<std::string> env = {}) {
    for (int n = 1; file_exists(shot(n)); ++n) std::remove(shot(n).c_str());
    std::remove(dir.file("trace.txt").c_str());  // a run that starts no machine writes none
    args.insert(args.begin(), pxv_path());
    env.push_back("PC98_SNAPSHOT=" + dir.file("shot-#.png"));
    env.push_back("PC98_TRACE=" + dir.file("trace.txt"));
    RunResult r = run_program(args, keys, env);
    trace = read_file(dir.file("trace.txt"));
    return r;
  }
  // The MAG file pxv -M writes of file with the options.
  MagFile mag(std::vector<std::string> options, const std::string& file) {
    options.insert(options.begin(), pxv_path());
    options.insert(options.end(), {"-M", file, dir.file("out.mag")});
    const RunResult r = run_program(options);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_mag(dir.file("out.mag"));
  }
  std::string shot(int n) const { return dir.file("shot-" + std::to_string(n) + ".png"); }
  int shots() const {
    int n = 0;
    while (file_exists(shot(n + 1))) ++n;
    return n;
  }

  TempDir dir;
  std::string trace;
};

// ---------------------------------------------------------------- 力技

TEST_F(GraphicsScreen, RikiwazaMidGrayIsNeutral) {
  // Flat gray 128: red and blue half on, each pixel one page lit and one
  // dark, green a step of the palette's four on both. The light of the
  // two pages mixed (γ 2.2) shows a neutral gray; the mean of the values
  // (γ 1) a green one.
  Image gray = black_and_white(320, 200, [](int, int) { return false; });
  std::fill(gray.pixels.begin(), gray.pixels.end(), 128);
  const std::string photo = jpeg("gray128.jpg", gray);
  struct Case {
    std::vector<std::string> env;
    double r, g, b;
  } cases[] = {{{}, 139.5, 139.5, 139.5}, {{"PC98_GAMMA=1"}, 96, 134.2, 96}};
  for (const Case& c : cases) {
    const std::string what = c.env.empty() ? "default" : c.env[0];
    ASSERT_EQ(pxv({"-W", photo}, "", c.env).status, 0) << what;
    const Image shown = box_mean(crop(read_png(shot(1)), 160, 100, gray));
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = 8; y < 192; ++y, n += 304)
      for (int x = 8; x < 312; ++x)
        for (int k = 0; k < 3; ++k) sum[k] += shown.at(x, y)[k];
    EXPECT_NEAR(sum[0] / n, c.r, 1) << what;
    EXPECT_NEAR(sum[1] / n, c.g, 1) << what;
    EXPECT_NEAR(sum[2] / n, c.b, 1) << what;
  }
}

TEST_F(GraphicsScreen, RikiwazaPhotoLooksLikeThePhoto) {
  const std::string photo = jpeg("photo.jpg", make_test_card(320, 200), JpegOptions{});
  const std::string gray_photo = jpeg("gray.jpg", make_test_card(320, 200, 1), JpegOptions{});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool gray;
    double bound;  // mean error per sample of the 4x4 means
  } cases[] = {
      // Over a 4x4 tile the dither reaches every level in steps of 8; what
      // stays is the tone curve, which lifts mid-tones by about 12 levels.
      // The test card comes out some 10 apart (with the mean of the pages'
      // values in place of their light, 16 in colour and 21 in gray).
      {"RGB", {"-W", photo}, false, 12},
      {"-g", {"-W", "-g", photo}, true, 12},
      {"grayscale JPEG", {"-W", gray_photo}, true, 12},
      {"-q 64 (colour indexes)", {"-W", "-q", "64", photo}, false, 13},
  };
  const Image colour_source = box_mean(decode_independently(photo));
  const Image gray_source = box_mean(as_rgb(decode_independently(gray_photo, true)));
  for (const Case& c : cases) {
    RunResult r = pxv(c.args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, std::string(set_up_text) + bell_line + end_text) << c.name;
    const Image shot = read_png(this->shot(1));
    ASSERT_EQ(shot.width, 640) << c.name;
    const Image& source = c.gray ? gray_source : colour_source;
    // 320x200 is centred: (640 - 320) / 2 and 8 x (40 - 327 / 16) agree.
    const Image shown = box_mean(crop(shot, 160, 100, source));
    const double error = mean_difference(shown, source);
    EXPECT_GE(error, 0) << c.name;
    EXPECT_LT(error, c.bound) << c.name;
    // Red and blue swapped would be far off.
    Image swapped = shown;
    for (size_t i = 0; i + 2 < swapped.pixels.size(); i += 3)
      std::swap(swapped.pixels[i], swapped.pixels[i + 2]);
    if (!c.gray) {
      EXPECT_GT(mean_difference(swapped, source), error + 5) << c.name;
    }
    // Nothing outside the image.
    EXPECT_EQ(wrong_pixels(shot, [](int x, int line) {
                return x >= 160 && x < 480 && line >= 100 && line < 300 ? -1 : 0;
              }),
              0)
        << c.name;
  }
}

TEST_F(GraphicsScreen, RikiwazaBlackAndWhiteAreIndexes0And15OnBothPages) {
  // A mix of two pages shows 0 or 255 only when both pages hold index 0,
  // or both index 15. 640x400 fills the screen from column 0, line 0.
  auto white = [](int x, int y) { return (x / 8 * 3 + y / 8) % 5 < 2; };
  const std::string path = jpeg("bw.jpg", black_and_white(640, 400, white));
  for (const char* flip : {"", "-p"}) {
    std::vector<std::string> args = {"-W", path};
    if (*flip) args.insert(args.begin(), flip);
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(wrong_pixels(read_png(shot(1)),
                           [&](int x, int line) { return white(x, line) ? 255 : 0; }),
              0)
        << flip;
  }
}

TEST_F(GraphicsScreen, RikiwazaPlacesRowsFromAByteBoundary) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::string> options;
    WhiteAt white;                         // the image
    std::function<int(int, int)> screen;  // what the screen shows
  } cases[] = {
      {"width 1: byte 40", 1, 1, {}, [](int, int) { return true; },
       [](int x, int line) { return x == 320 && line == 199 ? 255 : 0; }},
      // 56 columns: byte 40 - 63 / 16 = 37, so columns 296..351, four
      // left of the centred 292.
      {"width 56", 56, 8, {}, [](int x, int) { return x % 16 < 8; },
       [](int x, int line) {
         return line >= 196 && line < 204 && x >= 296 && x < 352 && (x - 296) % 16 < 8 ? 255 : 0;
       }},
      // 700 wide, black but for columns 60..679: -x 60 shows 60..699.
      {"width 700 -x 60", 700, 8, {"-x", "60"}, [](int x, int) { return x >= 64 && x < 680; },
       [](int x, int line) { return line >= 196 && line < 204 && x >= 4 && x < 620 ? 255 : 0; }},
      // 700 < 100 + 640: columns 0..639.
      {"width 700 -x 100", 700, 8, {"-x", "100"}, [](int x, int) { return x >= 64 && x < 680; },
       [](int x, int line) { return line >= 196 && line < 204 && x >= 64 ? 255 : 0; }},
      // A negative column reads nothing before the row: columns 0..639.
      {"width 700 -x -8", 700, 8, {"-x", "-8"}, [](int x, int) { return x >= 64 && x < 680; },
       [](int x, int line) { return line >= 196 && line < 204 && x >= 64 ? 255 : 0; }},
  };
  for (const Case& c : cases) {
    const std::string path = jpeg("placed.jpg", black_and_white(c.width, c.height, c.white));
    std::vector<std::string> args = c.options;
    args.push_back("-W");
    args.push_back(path);
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(wrong_pixels(read_png(shot(1)), c.screen), 0) << c.name;
  }
}

// Tall images: the scroll ring, saved lines and browsing. The test picture
// is 64 wide (screen columns 288..351); every band of 8 rows carries its
// number plus one in 8-column cells, so a view shifted by a single line
// shows.
bool band_white(int x, int y) { return (y / 8 + 1) >> (x / 8) & 1; }

// The screen with image rows top.. from line 0 on; rows of a short image
// placed at line top_line.
std::function<int(int, int)> view(int height, int top_row) {
  return [=](int x, int line) {
    const int row = height <= 400 ? line - (400 - height) / 2 : top_row + line;
    if (row < 0 || row >= height || x < 288 || x >= 352) return 0;
    return band_white(x - 288, row) ? 255 : 0;
  };
}

TEST_F(GraphicsScreen, TallImagesScrollAndBrowse) {
  struct Case {
    const char* name;
    int height;
    std::string keys;
    std::vector<std::string> env;
    std::vector<int> views;  // the top image row at each key wait
    bool browses;            // BIOS key reads; else one DOS key wait
    bool no_memory;
  } cases[] = {
      {"400: no saved lines", 400, std::string(up) + esc, {}, {0}, false, false},
      {"401: one line back", 401, std::string(up) + up + esc, {}, {1, 0, 0}, true, false},
      {"401: down at the bottom, other keys", 401, std::string(down) + "aq\x1b[C" + "\r" + up,
       {}, {1, 1, 1, 1, 1}, true, false},
      {"401: space stops", 401, std::string(up) + " " + down, {}, {1, 0}, true, false},
      {"800: ends unscrolled", 800, std::string(up) + up + down + " ", {}, {400, 399, 398, 399},
       true, false},
      {"801: no saved lines", 801, std::string(up) + esc, {}, {401}, false, false},
      // The scroll count leaves the signed 16-bit range from row 33168 on.
      {"40001: the last 400 rows", 40001, std::string(up) + esc, {}, {39601}, false, false},
      // 8 saved lines of 80 bytes and 32 KiB to spare: 33408 bytes.
      {"401: far heap one byte short", 401, std::string(up) + esc, {"PC98_FARHEAP=33407"}, {1},
       false, true},
      {"401: far heap just enough", 401, std::string(up) + esc, {"PC98_FARHEAP=33408"}, {1, 0},
       true, false},
  };
  for (const Case& c : cases) {
    const std::string path = jpeg("tall.jpg", black_and_white(64, c.height, band_white));
    RunResult r = pxv({"-W", path}, c.keys, c.env);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, std::string(set_up_text) + (c.no_memory ? no_memory_line : "") + bell_line +
                         end_text)
        << c.name;
    ASSERT_EQ(shots(), static_cast<int>(c.views.size())) << c.name;
    for (size_t i = 0; i < c.views.size(); ++i)
      EXPECT_EQ(wrong_pixels(read_png(shot(static_cast<int>(i) + 1)), view(c.height, c.views[i])),
                0)
          << c.name << ", key wait " << i + 1 << " should show rows from " << c.views[i];
    EXPECT_EQ(count_of(trace, "int 18 ah=00") > 0, c.browses) << c.name;
    EXPECT_EQ(count_of(trace, "int 21 ah=07"), c.browses ? 0u : 1u) << c.name;
  }
}

TEST_F(GraphicsScreen, RikiwazaEndRestoresTheScreen) {
  const std::string path = jpeg("tall.jpg", black_and_white(64, 401, band_white));
  RunResult r = pxv({"-W", path}, up);
  ASSERT_EQ(r.status, 0) << r.err;
  // Back to display start 0, the retrace vector given back, both pages
  // cleared (page 1, then 0) and the palette DOS had.
  const std::string end = after_last_key_wait(trace);
  const size_t off = end.find("int 18 ah=41");
  ASSERT_NE(off, std::string::npos) << end;
  EXPECT_NE(end.find("out a6 00\nint 18 ah=41\nout a2 70\nout a0 00\nout a0 00\nout a0 00\n"
                     "out a0 59\nout a0 00\nout a0 00\nout a0 00\nout a0 40\n"),
            std::string::npos)
      << end;
  EXPECT_NE(end.find("int 21 ah=25 al=0a\nout a6 01\nout a6 00\n" + restore_palette_writes() +
                     "int 21 ah=4c al=00"),
            std::string::npos)
      << end;
  EXPECT_EQ(count_of(trace, "int 21 ah=35 al=0a"), 1u);  // hooked once

  ASSERT_TRUE(replay_trace(dir.file("trace.txt")).read);
  const pc98::GraphicsDevice& g = pc98::machine().graphics();
  EXPECT_FALSE(g.display_on());
  EXPECT_EQ(g.display_area(0).start, 0u);
  EXPECT_EQ(g.display_area(0).lines, 400);
  EXPECT_EQ(palette16(g), restore_palette());
}

TEST_F(GraphicsScreen, RikiwazaWithoutPageFlipLeavesPage0Shown) {
  const std::string photo = jpeg("photo.jpg", make_test_card(320, 200), JpegOptions{});
  RunResult r = pxv({"-W", "-p", photo});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(set_up_text) + bell_line + end_text);
  // No alternation: every pixel is one palette colour of page 0.
  const Image shot = read_png(this->shot(1));
  ASSERT_EQ(shot.width, 640);
  int mixed = 0;
  for (uint8_t v : shot.pixels) {
    const bool red_blue = v == 0 || v == 255;
    const bool green = v == 0 || v == 6 * 17 || v == 11 * 17 || v == 255;
    if (!red_blue && !green) ++mixed;
  }
  EXPECT_EQ(mixed, 0);
  // Nothing hooked, and after the key wait the graphics stay as they are.
  EXPECT_EQ(count_of(trace, "al=0a"), 0u);
  const std::string end = after_last_key_wait(trace);
  EXPECT_EQ(count_of(end, "int 18 ah=41"), 0u) << end;
  EXPECT_EQ(count_of(end, "out a8"), 0u) << end;
  EXPECT_EQ(count_of(end, "out a6"), 0u) << end;
  ASSERT_TRUE(replay_trace(dir.file("trace.txt")).read);
  const pc98::GraphicsDevice& g = pc98::machine().graphics();
  EXPECT_TRUE(g.display_on());
  EXPECT_EQ(g.shown_page(), 0);
  EXPECT_EQ(palette16(g)[5], (std::vector<int>{0, 6, 15}));  // the page colours stay
  EXPECT_EQ(palette16(g)[10], (std::vector<int>{15, 11, 0}));
}

TEST_F(GraphicsScreen, NoKeyWaitEndsAtOnce) {
  const std::string path = jpeg("tall.jpg", black_and_white(64, 401, band_white));
  for (const char* display : {"-W", "-m", "-A"}) {
    RunResult r = pxv({display, "-n", path}, up);
    ASSERT_EQ(r.status, 0) << display << ": " << r.err;
    EXPECT_EQ(r.out, std::string(set_up_text) + end_text) << display;
    EXPECT_EQ(shots(), 0) << display;
    EXPECT_EQ(count_of(trace, "int 18 ah=00") + count_of(trace, "int 21 ah=07"), 0u) << display;
    EXPECT_EQ(count_of(trace, "int 18 ah=41"), 1u) << display;  // restored
  }
}

// ---------------------------------------------------------------- 386M

TEST_F(GraphicsScreen, M386PhotoThroughItsPalette) {
  const std::string photo = jpeg("photo.jpg", make_test_card(320, 200), JpegOptions{});
  const Image source = decode_independently(photo);
  struct Case {
    std::vector<std::string> options;
    int most_colours;
  } cases[] = {{{}, 256}, {{"-q", "300"}, 256}, {{"-q", "64"}, 64}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("-m");
    args.push_back(photo);
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(set_up_text) + bell_line + end_text);
    // Entries 0 to colors - 1 are loaded after the mode is set, each once
    // and in order; then only the restore palette.
    const size_t mode = trace.find("out c06 d8\nout 6a 01\nout 6a 02\n");
    const size_t key_wait = trace.find("int 21 ah=07");
    ASSERT_NE(mode, std::string::npos);
    ASSERT_NE(key_wait, std::string::npos);
    const std::string loading = trace.substr(mode, key_wait - mode);
    const int colours = static_cast<int>(count_of(loading, "out a8 "));
    EXPECT_GT(colours, c.most_colours / 2);
    EXPECT_LE(colours, c.most_colours);
    for (int i = 0; i < colours; ++i) {
      char entry[24];
      std::snprintf(entry, sizeof entry, "out a8 %02x\n", i);
      EXPECT_EQ(count_of(loading, entry), 1u) << i;
    }
    const double error =
        mean_difference(box_mean(crop(read_png(shot(1)), 160, 100, source)), box_mean(source));
    EXPECT_GE(error, 0);
    EXPECT_LT(error, c.most_colours == 64 ? 6 : 4) << args[0];
  }
}

TEST_F(GraphicsScreen, M386GrayLevelsAreTheIndexes) {
  // No palette is written for gray, and until a program loads it the
  // machine's 256-colour palette is a gray ramp: the screen shows each
  // pixel's index as composed from the eight planes, which must be the
  // gray level pxv decodes (-P). Index 0xA5 (bits 0, 2, 5 and 7: page 0
  // planes 0 and 2, page 1 planes 1 and 3) is among them.
  const std::string gray_photo = jpeg("gray.jpg", make_test_card(320, 200, 1), JpegOptions{});
  const std::string photo = jpeg("photo.jpg", make_test_card(320, 200), JpegOptions{});
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string file;
    bool levels_shown;  // with -q the indexes are those of a gray map
  } cases[] = {
      {"grayscale JPEG", {}, gray_photo, true},
      {"-g", {"-g"}, photo, true},
      {"grayscale JPEG -q 16", {"-q", "16"}, gray_photo, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("-m");
    args.push_back(c.file);
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(count_of(trace, "out a8"), 16u) << c.name << ": the restore palette only";
    if (!c.levels_shown) continue;

    args = c.options;
    args.insert(args.begin(), pxv_path());
    args.insert(args.end(), {"-P", c.file, dir.file("decoded.pgm")});
    ASSERT_EQ(run_program(args).status, 0) << c.name;
    const Image decoded = read_pnm(dir.file("decoded.pgm"));
    ASSERT_EQ(decoded.components, 1) << c.name;
    EXPECT_NE(std::find(decoded.pixels.begin(), decoded.pixels.end(), 0xA5), decoded.pixels.end());
    const Image levels = as_rgb(decoded);
    EXPECT_EQ(max_difference(crop(read_png(shot(1)), 160, 100, levels), levels), 0) << c.name;
  }
}

TEST_F(GraphicsScreen, M386RefusesCmyk) {
  const std::string cmyk = jpeg("cmyk.jpg", make_test_card(32, 16, 4), JpegOptions{});
  RunResult r = pxv({"-m", cmyk});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("386M output must be grayscale or RGB\n")) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(trace.find("out"), std::string::npos) << trace;  // the screen untouched
  EXPECT_EQ(shots(), 0);
}

TEST_F(GraphicsScreen, M386TallImagesBrowseAndRestore) {
  const std::string path = jpeg("tall.jpg", black_and_white(64, 401, band_white, 1));
  RunResult r = pxv({"-m", path}, std::string(up) + up + esc);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(shots(), 3);
  // Gray 255 is index 255, the ramp's white.
  EXPECT_EQ(wrong_pixels(read_png(shot(1)), view(401, 1)), 0);
  EXPECT_EQ(wrong_pixels(read_png(shot(2)), view(401, 0)), 0);
  EXPECT_EQ(wrong_pixels(read_png(shot(3)), view(401, 0)), 0);
  const std::string end = after_last_key_wait(trace);
  EXPECT_NE(end.find("out c06 4d\nout c07 4d\nout 6a 01\nout a6 00\nint 18 ah=41\n"
                     "out a2 70\nout a0 00\nout a0 00\nout a0 00\nout a0 59\n"),
            std::string::npos)
      << end;
  EXPECT_NE(end.find("out a6 01\nout a6 00\n" + restore_palette_writes() + "int 21 ah=4c al=00"),
            std::string::npos)
      << end;
}

// Ctrl-Break at the key wait (once the bell line is out) and during the
// decode (the handler is served at the next DOS call: here the decoder's
// trace lines of -d -d -d, one per restart marker). Either way the screen
// is restored and the program ends with status 1; with -p the picture
// stays.
TEST_F(GraphicsScreen, CtrlBreakRestoresAndEndsWithStatus1) {
  const std::string tall = jpeg("tall.jpg", black_and_white(64, 401, band_white));
  JpegOptions restarts;
  restarts.restart_rows = 1;
  // Long enough (some half a second) that the decode is still on when the
  // signal comes, on a loaded machine too.
  const int long_rows = 32000;
  const std::string long_decode = jpeg("long.jpg", make_test_card(64, long_rows), restarts);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string marker;
    bool restored, flips;  // flips: the retrace hooked, and given back
  } cases[] = {
      {"-W, browsing", {"-W", tall}, bell_line, true, true},
      {"-W -p, browsing", {"-W", "-p", tall}, bell_line, false, false},
      {"-W, decoding", {"-d", "-d", "-d", "-W", long_decode}, "RST3", true, true},
      {"-m, browsing", {"-m", tall}, bell_line, true, false},
      {"-m, decoding", {"-d", "-d", "-d", "-m", long_decode}, "RST3", true, false},
      {"-A, browsing", {"-A", tall}, bell_line, true, false},
      {"-A, decoding", {"-d", "-d", "-d", "-A", long_decode}, "RST3", true, false},
  };
  const std::string trace_file = dir.file("trace.txt");
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), pxv_path());
    RunResult r = run_program_interrupted(args, c.marker, {"PC98_TRACE=" + trace_file});
    ASSERT_EQ(r.status, 1) << c.name << ": " << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    const bool waited = c.marker == bell_line;
    EXPECT_EQ(r.out, std::string(set_up_text) + (waited ? bell_line : "") + end_text) << c.name;
    if (!waited) {
      EXPECT_LT(count_of(r.err, "RST"), long_rows / 16 / 2) << c.name << ": the decode went on";
    }

    trace = read_file(trace_file);
    EXPECT_EQ(count_of(trace, "int 21 ah=25 al=0a"), c.flips ? 2u : 0u) << c.name;
    ASSERT_TRUE(replay_trace(trace_file).read) << c.name;
    const pc98::GraphicsDevice& g = pc98::machine().graphics();
    EXPECT_EQ(g.display_on(), !c.restored) << c.name;
    EXPECT_FALSE(g.mode_256()) << c.name;
    if (c.restored) {
      EXPECT_EQ(palette16(g), restore_palette()) << c.name;
    }
  }
}

// ---------------------------------------------------------------- 16色

// The screen shows the MAG file of the same picture and options, pixel for
// pixel: its palette loaded (4-bit levels, v * 17 in the file), the picture
// placed as the other graphics-screen displays place it, and around it the
// palette's first colour.
TEST_F(GraphicsScreen, SixteenColourShowsTheMagFile) {
  const std::string full = jpeg("full.jpg", make_test_card(640, 400), JpegOptions{});
  const std::string photo = jpeg("photo.jpg", make_test_card(320, 200), JpegOptions{});
  const std::string odd = jpeg("odd.jpg", make_test_card(57, 33), JpegOptions{});
  const std::string gray = jpeg("gray.jpg", make_test_card(320, 200, 1), JpegOptions{});
  // A palette for -c: the full picture's MAG file's.
  const MagFile shared = mag({}, full);
  const std::string shared_file = dir.file("shared.mag");
  ASSERT_TRUE(write_file(shared_file, read_file(dir.file("out.mag"))));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string file;
  } cases[] = {
      {"640x400", {}, full},
      {"320x200", {}, photo},
      {"57x33", {}, odd},
      {"-q 6", {"-q", "6"}, photo},
      {"-D", {"-D"}, photo},
      {"-q 3 -D", {"-q", "3", "-D"}, odd},
      {"-g", {"-g"}, photo},
      {"grayscale JPEG", {}, gray},
      {"-c", {"-c", shared_file}, photo},
  };
  for (const Case& c : cases) {
    const MagFile m = mag(c.options, c.file);
    ASSERT_EQ(m.colors, 16) << c.name;
    if (!c.options.empty() && c.options[0] == "-c") EXPECT_EQ(m.palette, shared.palette) << c.name;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-A", c.file});
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, std::string(set_up_text) + bell_line + end_text) << c.name;
    ASSERT_EQ(shots(), 1) << c.name;
    const Image shot = read_png(this->shot(1));
    ASSERT_EQ(shot.width, 640) << c.name;
    const int left = first_screen_column(m.rgb.width), top = (400 - m.rgb.height) / 2;
    EXPECT_EQ(max_difference(crop(shot, left, top, m.rgb), m.rgb), 0) << c.name;
    int frame_off = 0;
    for (int line = 0; line < 400; ++line)
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= left && x < left + m.rgb.width && line >= top &&
                            line < top + m.rgb.height;
        const uint8_t* p = shot.at(x, line);
        if (!inside && std::vector<int>{p[0], p[1], p[2]} != m.palette[0]) ++frame_off;
      }
    EXPECT_EQ(frame_off, 0) << c.name;

    // The 16 entries once, after the last row, and only page 0 drawn on
    // (page 1 is selected for the clears alone, at the set-up and the end).
    const std::string until_wait = trace.substr(0, trace.find("int 21 ah=07"));
    EXPECT_EQ(count_of(until_wait, "out a8 "), 16u) << c.name;
    EXPECT_EQ(count_of(trace, "out a6 01"), 2u) << c.name;
    EXPECT_EQ(count_of(trace, "al=0a"), 0u) << c.name;  // no retrace handler
    ASSERT_TRUE(replay_trace(dir.file("trace.txt"), {}, true).read) << c.name;
    const pc98::GraphicsDevice& g = pc98::machine().graphics();
    EXPECT_TRUE(g.display_on()) << c.name;
    EXPECT_FALSE(g.mode_256()) << c.name;
    EXPECT_EQ(g.shown_page(), 0) << c.name;
    const auto entries = palette16(g);
    for (int i = 0; i < 16; ++i) {
      std::vector<int> stored = entries[i];
      for (int& v : stored) v *= 17;
      EXPECT_EQ(stored, m.palette[i]) << c.name << ", entry " << i;
    }
  }
}

// Wider pictures show the 640 columns -x names, taller ones scroll and
// browse as on -W: every view is the MAG file's rows.
TEST_F(GraphicsScreen, SixteenColourWideAndTallAsTheMagFile) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::string> options;
    std::string keys;
    int first_column;        // of the picture, shown in screen column 0 or the placed one
    std::vector<int> views;  // the top picture row at each key wait
  } cases[] = {
      {"700 wide, -x 60", 700, 48, {"-x", "60"}, "", 60, {0}},
      {"700 wide, -x 100: from column 0", 700, 48, {"-x", "100"}, "", 0, {0}},
      {"500 rows, browsed", 200, 500, {}, std::string(up) + up + down + up + esc, 0,
       {100, 99, 98, 99, 98}},
      {"900 rows: the last 400", 64, 900, {}, std::string(up) + esc, 0, {500}},
  };
  for (const Case& c : cases) {
    const std::string file = jpeg("big.jpg", make_test_card(c.width, c.height), JpegOptions{});
    const MagFile m = mag(c.options, file);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-A", file});
    RunResult r = pxv(args, c.keys);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    ASSERT_EQ(shots(), static_cast<int>(c.views.size())) << c.name;
    const int shown_columns = std::min(c.width, 640);
    const int shown_rows = std::min(c.height, 400);
    const int left = first_screen_column(c.width), top = (400 - shown_rows) / 2;
    for (size_t i = 0; i < c.views.size(); ++i) {
      const Image want = part(m.rgb, c.first_column, c.views[i], shown_columns, shown_rows);
      EXPECT_EQ(max_difference(crop(read_png(shot(static_cast<int>(i) + 1)), left, top, want), want),
                0)
          << c.name << ", key wait " << i + 1 << " should show rows from " << c.views[i];
    }
  }
}

// One page is drawn, so the saved lines of a tall picture are page 0's four
// planes: 4 x 80 bytes for 401 rows, with the 32 KiB to spare.
TEST_F(GraphicsScreen, SixteenColourSavesThePlanesOfOnePage) {
  const std::string path = jpeg("tall.jpg", make_test_card(64, 401), JpegOptions{});
  struct Case {
    const char* heap;
    bool browses;
  } cases[] = {{"PC98_FARHEAP=33087", false}, {"PC98_FARHEAP=33088", true}};
  for (const Case& c : cases) {
    RunResult r = pxv({"-A", path}, std::string(up) + esc, {c.heap});
    ASSERT_EQ(r.status, 0) << c.heap << ": " << r.err;
    EXPECT_EQ(r.out, std::string(set_up_text) + (c.browses ? "" : no_memory_line) + bell_line +
                         end_text)
        << c.heap;
    EXPECT_EQ(shots(), c.browses ? 2 : 1) << c.heap;
    EXPECT_EQ(count_of(trace, "int 18 ah=00") > 0, c.browses) << c.heap;
  }
}

TEST_F(GraphicsScreen, SixteenColourEndRestoresTheScreen) {
  const std::string path = jpeg("tall.jpg", make_test_card(64, 401), JpegOptions{});
  RunResult r = pxv({"-A", path}, up);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(set_up_text) + bell_line + end_text);
  // The Ctrl-Break handler first; the 16-colour mode on page 0, shown.
  EXPECT_TRUE(trace.starts_with("int 21 ah=25 al=23\n")) << trace.substr(0, 200);
  EXPECT_NE(trace.find("out 6a 01\nout a6 00\nint 18 ah=40\nint 18 ah=42 ch=c0\nout a4 00\n"),
            std::string::npos)
      << trace.substr(0, 400);
  // Back to display start 0, both pages cleared and the palette DOS had.
  const std::string end = after_last_key_wait(trace);
  EXPECT_NE(end.find("out a6 00\nint 18 ah=41\nout a2 70\nout a0 00\nout a0 00\nout a0 00\n"
                     "out a0 59\nout a0 00\nout a0 00\nout a0 00\nout a0 40\n"),
            std::string::npos)
      << end;
  EXPECT_NE(end.find("out a6 01\nout a6 00\n" + restore_palette_writes() + "int 21 ah=4c al=00"),
            std::string::npos)
      << end;
  ASSERT_TRUE(replay_trace(dir.file("trace.txt")).read);
  const pc98::GraphicsDevice& g = pc98::machine().graphics();
  EXPECT_FALSE(g.display_on());
  EXPECT_EQ(g.display_area(0).start, 0u);
  EXPECT_EQ(g.display_area(0).lines, 400);
  EXPECT_EQ(palette16(g), restore_palette());
}

// -q past 16 shows 16 colours, and says so; what MAG output and the screen
// cannot take is refused at selection, before the screen is touched.
TEST_F(GraphicsScreen, SixteenColourCountsAndRefusals) {
  const std::string photo = jpeg("photo.jpg", make_test_card(96, 64), JpegOptions{});
  RunResult many = pxv({"-q", "40", "-A", photo});
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_NE(many.err.find("\n-q: the 16色 screen shows at most 16 colours; 16 are used\n"),
            std::string::npos)
      << many.err;
  const MagFile sixteen = mag({"-q", "16"}, photo);
  EXPECT_EQ(max_difference(crop(read_png(shot(1)), first_screen_column(96), 168, sixteen.rgb),
                           sixteen.rgb),
            0);

  const std::string cmyk = jpeg("cmyk.jpg", make_test_card(32, 16, 4), JpegOptions{});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"CMYK", {"-A", cmyk}, "16色 output must be grayscale or RGB"},
      {"-q 1", {"-q", "1", "-A", photo}, "Cannot quantize to fewer than 2 colors"},
  };
  for (const Case& c : cases) {
    RunResult r = pxv(c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(r.err.ends_with("\n" + c.message + "\n")) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(trace.find("out"), std::string::npos) << c.name << ": " << trace;
    EXPECT_EQ(shots(), 0) << c.name;
  }
}

}  // namespace
