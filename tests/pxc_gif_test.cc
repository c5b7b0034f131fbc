// GIF input end to end: pxc on files of independent coders and on small
// hand-made files, its JPEG decoded by an independent decoder, its level-1
// traces with and without -d, and every way a GIF file can be refused.
#include <gtest/gtest.h>

#include "tests/support/gif_fixture.h"
#include "tests/support/test_support.h"

namespace {

// What pxc printed on the error stream after its banner line.
std::string messages(const RunResult& r) {
  EXPECT_TRUE(r.err.starts_with("PXC ")) << r.err;
  return r.err.substr(r.err.find('\n') + 1);
}

class PxcGif : public testing::Test {
 protected:
  RunResult pxc(std::vector<std::string> args) {
    args.insert(args.begin(), pxc_path());
    return run_program(args);
  }
  // pxc [options] on a file with these bytes, to out.jpg.
  RunResult pxc_on(const std::string& bytes, std::vector<std::string> options = {}) {
    EXPECT_TRUE(write_file(dir.file("in.gif"), bytes));
    options.push_back(dir.file("in.gif"));
    options.push_back(dir.file("out.jpg"));
    return pxc(options);
  }
  TempDir dir;
};

std::vector<GifColor> palette(int entries) {
  std::vector<GifColor> map;
  for (int i = 0; i < entries; ++i)
    map.push_back({static_cast<uint8_t>(i * 255 / (entries - 1)),
                   static_cast<uint8_t>(i * 91 % 256), static_cast<uint8_t>(255 - i * 255 / (entries - 1))});
  return map;
}

// A 32 x 16 picture of broad bands, kind to JPEG.
GifFixture bands_gif(int colors = 16) {
  GifFixture gif;
  gif.width = 32;
  gif.height = 16;
  gif.global_map = palette(colors);
  gif.lzw.code_size = colors > 4 ? 8 : 2;
  for (int y = 0; y < gif.height; ++y)
    for (int x = 0; x < gif.width; ++x) gif.indexes.push_back((x / 8 + y / 8) % colors);
  return gif;
}

Image bands_image(const GifFixture& gif, const std::vector<GifColor>& map) {
  return gif_expected_image(gif.width, gif.height, gif.indexes, map);
}

// pxc's JPEG holds source: it decodes to what libjpeg makes of the same
// pixels at the same quality, and stays within bound of them on average.
void expect_jpeg_of(const std::string& jpeg, const Image& source, double bound,
                    const std::string& what) {
  const Image decoded = decode_independently(jpeg);
  ASSERT_EQ(decoded.width, source.width) << what;
  EXPECT_EQ(max_difference(decoded, reference_jpeg_pixels(source, 90)), 0) << what;
  EXPECT_LT(mean_difference(decoded, source), bound) << what;
}

std::string progress(int height, int marks) {
  return "\nGIF ==> JPEG\n\x1b[s\n" + std::string(height / 16, 'o') + "\x1b[u\n" +
         std::string(marks, 'O');
}

}  // namespace

TEST_F(PxcGif, FilesOfOtherCoders) {
  const Image card = make_test_card(160, 120);
  ASSERT_TRUE(write_pnm(dir.file("card.ppm"), card));
  const std::string ppm = dir.file("card.ppm");
  struct Coder {
    const char* name;
    std::string command;  // writes x.gif
  } coders[] = {
      {"ImageMagick", "convert " + ppm + " -interlace None x.gif"},
      {"ImageMagick interlaced", "convert " + ppm + " -interlace GIF x.gif"},
      {"netpbm", "pnmquant 256 " + ppm + " 2>/dev/null | ppmtogif > x.gif 2>/dev/null"},
      {"netpbm interlaced", "pnmquant 64 " + ppm + " 2>/dev/null | ppmtogif -interlace > x.gif 2>/dev/null"},
      {"giflib", "convert " + ppm + " -colors 16 y.gif && gifbuild -d y.gif | gifbuild > x.gif"},
      {"giflib interlaced", "convert " + ppm +
           " -colors 16 y.gif && gifbuild -d y.gif | sed '/^image top/a image interlaced' | "
           "gifbuild > x.gif"},
  };
  std::string last_jpeg;
  for (const Coder& c : coders) {
    const RunResult made = run_program({"/bin/sh", "-c", "cd " + dir.path() + " && " + c.command});
    ASSERT_EQ(made.status, 0) << c.name << made.err;
    RunResult r = pxc({"-Q", "90", dir.file("x.gif"), dir.file("x.jpg")});
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(messages(r), "");
    EXPECT_EQ(r.out, progress(120, 8)) << c.name;
    // Against the pixels an independent decoder finds in the GIF.
    ASSERT_EQ(run_program({"/usr/bin/convert", dir.file("x.gif"), "-depth", "8",
                           dir.file("gif.ppm")})
                  .status,
              0);
    // Dithered palettes are hard on JPEG, so the bound is loose.
    expect_jpeg_of(dir.file("x.jpg"), read_pnm(dir.file("gif.ppm")), 20.0, c.name);
  }
}

// The same pixels stored interlaced or not, and with a second image after
// them, give the same JPEG.
TEST_F(PxcGif, StorageOrderAndLaterImagesDoNotChangeTheJpeg) {
  GifFixture plain = bands_gif();
  plain.height = 40;
  plain.indexes.clear();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 32; ++x) plain.indexes.push_back((x / 4 + y / 5) % 16);
  ASSERT_EQ(pxc_on(gif_bytes(plain), {"-Q", "90"}).status, 0);
  const std::string expected = read_file(dir.file("out.jpg"));
  expect_jpeg_of(dir.file("out.jpg"), bands_image(plain, plain.global_map), 20.0, "bands");

  GifFixture interlaced = plain;
  interlaced.interlaced = true;
  interlaced.indexes.clear();
  for (int y : interlaced_order(40))
    for (int x = 0; x < 32; ++x) interlaced.indexes.push_back(plain.indexes[y * 32 + x]);
  RunResult r = pxc_on(gif_bytes(interlaced), {"-Q", "90"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("out.jpg")), expected);

  GifFixture two = plain;
  GifFixture second = bands_gif();
  second.width = 32;
  second.height = 40;
  second.indexes.assign(32 * 40, 3);
  // The second image's descriptor and data, after the first one's.
  two.after_image = gif_bytes(second).substr(13 + 16 * 3);
  ASSERT_EQ(pxc_on(gif_bytes(two), {"-Q", "90"}).status, 0);
  EXPECT_EQ(read_file(dir.file("out.jpg")), expected);
}

TEST_F(PxcGif, ColourMaps) {
  struct Case {
    const char* what;
    std::vector<GifColor> global_map, local_map, seen;
  } cases[] = {
      {"2 colours", palette(2), {}, palette(2)},
      {"local over global", palette(4), {{{200, 10, 10}}, {{10, 200, 10}}},
       {{{200, 10, 10}}, {{10, 200, 10}}}},
      {"no map: black", {}, {}, {}},
  };
  for (const Case& c : cases) {
    GifFixture gif = bands_gif(2);
    gif.global_map = c.global_map;
    gif.local_map = c.local_map;
    RunResult r = pxc_on(gif_bytes(gif), {"-Q", "90"});
    ASSERT_EQ(r.status, 0) << c.what << r.err;
    expect_jpeg_of(dir.file("out.jpg"), bands_image(gif, c.seen), 20.0, c.what);
  }
}

// Level-1 traces appear only with -d, and change nothing else.
TEST_F(PxcGif, TracesWithDebug) {
  struct Case {
    const char* what;
    void (*change)(GifFixture&);
    std::string traces;
  } cases[] = {
      {"graphic control and comment extensions",
       [](GifFixture& g) {
         g.before_image = gif_extension(0xf9, std::string("\x04\x00\x00\x00\x00", 5)) +
                          gif_extension(0xfe, "made by hand");
       },
       "Ignoring GIF extension block of type 0xf9\nIgnoring GIF extension block of type 0xfe\n"},
      {"version 90a", [](GifFixture& g) { g.version = "90a"; },
       "Warning: unexpected GIF version number '90a'\n"},
      {"version 87a", [](GifFixture& g) { g.version = "87a"; }, ""},
      {"aspect 49", [](GifFixture& g) { g.aspect = 49; }, ""},
      {"aspect 17", [](GifFixture& g) { g.aspect = 17; }, "Warning: nonsquare pixels in input\n"},
      {"stray byte", [](GifFixture& g) { g.before_image = "\x13"; },
       "Bogus input char 0x13, ignoring\n"},
  };
  ASSERT_EQ(pxc_on(gif_bytes(bands_gif())).status, 0);
  const std::string expected = read_file(dir.file("out.jpg"));
  for (const Case& c : cases) {
    GifFixture gif = bands_gif();
    c.change(gif);
    for (bool debug : {false, true}) {
      RunResult r = pxc_on(gif_bytes(gif), debug ? std::vector<std::string>{"-d"}
                                                 : std::vector<std::string>{});
      ASSERT_EQ(r.status, 0) << c.what << r.err;
      EXPECT_EQ(messages(r), debug ? c.traces : "") << c.what;
      EXPECT_EQ(read_file(dir.file("out.jpg")), expected) << c.what;
    }
  }
}

// A code past the next free one is decoded on as the one defined case is
// (older files with such codes still convert), with one warning for the
// file however many there are, shown without -d.
TEST_F(PxcGif, CorruptCodesAreDecodedWithAWarning) {
  GifFixture sound = bands_gif(4);
  sound.width = 3;
  sound.height = 2;
  sound.indexes = {1, 1, 1, 2, 2, 2};
  ASSERT_EQ(pxc_on(gif_bytes(sound)).status, 0);
  const std::string expected = read_file(dir.file("out.jpg"));
  // clear, 1, then 7 with 6 the next free code: 1 and 1 again; clear, 2,
  // and 7 once more: 2, 2.
  GifFixture corrupt = sound;
  corrupt.data = pack_codes({{4, 3}, {1, 3}, {7, 3}, {4, 3}, {2, 3}, {7, 3}, {5, 3}});
  for (bool debug : {false, true}) {
    RunResult r = pxc_on(gif_bytes(corrupt), debug ? std::vector<std::string>{"-d"}
                                                   : std::vector<std::string>{});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(messages(r), "Corrupt data in GIF file; the picture may be damaged\n");
    EXPECT_EQ(read_file(dir.file("out.jpg")), expected);
  }
}

TEST_F(PxcGif, RefusedFiles) {
  const GifFixture good = bands_gif();
  const std::string whole = gif_bytes(good);
  const size_t map_end = 13 + 16 * 3;
  auto with = [&](void (*change)(GifFixture&)) {
    GifFixture gif = good;
    change(gif);
    return gif_bytes(gif);
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
    std::string messages;
  } cases[] = {
      {"G but no GIF", "Gold", {}, "Not a GIF file\n"},
      {"five bytes", "GIF89", {}, "Not a GIF file\n"},
      {"ends in the screen descriptor", whole.substr(0, 10), {}, "Premature EOF in GIF file\n"},
      {"ends in the global map", whole.substr(0, 20), {}, "Premature EOF in GIF file\n"},
      {"ends before the image", whole.substr(0, map_end), {}, "Premature EOF in GIF file\n"},
      {"ends in an extension", whole.substr(0, map_end) + "!\xfe\x05" + "ab", {},
       "Premature EOF in GIF file\n"},
      {"ends in the image data", whole.substr(0, whole.size() - 4), {},
       "Premature EOF in GIF file\n"},
      {"only a trailer", whole.substr(0, map_end) + ";", {}, "Too few images in GIF file\n"},
      {"code size 12", with([](GifFixture& g) { g.lzw.code_size = 12; }), {},
       "Bogus codesize 12\n"},
      {"code size 1", with([](GifFixture& g) { g.lzw.code_size = 1; }), {}, "Bogus codesize 1\n"},
      {"end code before the last pixel",
       with([](GifFixture& g) { g.indexes.resize(g.indexes.size() - 1); }), {},
       "Premature end of GIF image\n"},
      {"data stop early", with([](GifFixture& g) {
         g.indexes.resize(100);
         g.lzw.end_code = false;
       }),
       {}, "Premature end of GIF image\n"},
      {"data stop early, -d", with([](GifFixture& g) {
         g.indexes.resize(100);
         g.lzw.end_code = false;
       }),
       {"-d"}, "Ran out of GIF bits\nPremature end of GIF image\n"},
      {"interlaced, data stop early, -d", with([](GifFixture& g) {
         g.interlaced = true;
         g.indexes.resize(300);
         g.lzw.end_code = false;
       }),
       {"-d"}, "Ran out of GIF bits\nPremature end of GIF image\n"},
      // Codes above the table make entry 7 its own prefix; its string then
      // never ends, and would run past the byte stack.
      {"a prefix chain without end", with([](GifFixture& g) {
         g.lzw.code_size = 2;
         g.data = pack_codes({{4, 3}, {0, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}});
       }),
       {}, "Corrupt data in GIF file; the picture may be damaged\nPremature end of GIF image\n"},
      // After a clear code only a root code can begin a string.
      {"a table code right after a clear code", with([](GifFixture& g) {
         g.lzw.code_size = 2;
         g.data = pack_codes({{4, 3}, {6, 3}, {5, 3}});
       }),
       {}, "Premature end of GIF image\n"},
  };
  for (const Case& c : cases) {
    RunResult r = pxc_on(c.bytes, c.options);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(messages(r), c.messages) << c.what;
  }
}

// A large picture from a regular file is decoded on a thread of its own,
// rows ahead: the run says, fails and writes exactly what it does row by
// row, whatever stops the data and wherever.
TEST_F(PxcGif, RowsMadeAheadSayWhatRowsMadeInTurnSay) {
  GifFixture big;
  big.width = 1024;
  big.height = 640;
  big.global_map = palette(256);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x)
      big.indexes.push_back((x * x / 97 + y * 3 + (x * y) % 7) % 256);
  const std::string whole = gif_bytes(big);
  auto changed = [&](size_t at, uint8_t bits) {
    std::string bytes = whole;
    bytes[at] = static_cast<char>(bytes[at] ^ bits);
    return bytes;
  };
  GifFixture stops_early = big;
  stops_early.indexes.resize(big.indexes.size() * 2 / 3);
  stops_early.lzw.end_code = false;
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
    int status;
  } cases[] = {
      {"sound", whole, {}, 0},
      {"cut two thirds in", whole.substr(0, whole.size() * 2 / 3), {}, 1},
      {"codes changed", changed(whole.size() / 2, 0x55), {}, 0},
      {"codes changed, a warning, -d", changed(whole.size() * 3 / 4, 0x0F), {"-d"}, 0},
      {"data stop early, -d", gif_bytes(stops_early), {"-d"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(dir.file("in.gif"), c.bytes));
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), pxc_path());
    args.insert(args.end(), {dir.file("in.gif"), dir.file("out.jpg")});
    const RunsByThreads runs = run_with_one_and_many_threads(args, dir.file("out.jpg"));
    EXPECT_EQ(runs.one.status, c.status);
    expect_same_runs(runs);
  }
}

TEST_F(PxcGif, EmptyImageIsRefusedByTheLibrary) {
  for (bool interlaced : {false, true}) {
    GifFixture gif = bands_gif();
    gif.width = 0;
    gif.interlaced = interlaced;
    gif.indexes.clear();
    RunResult r = pxc_on(gif_bytes(gif));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r), "Empty JPEG image (DNL not supported)\n");
  }
}

// The interlaced image store comes from the run's memory: a file that asks
// for more than the run may have ends with the library's message, however
// much memory the machine has.
TEST_F(PxcGif, InterlacedStoreOutOfMemory) {
  GifFixture gif = bands_gif();
  gif.width = 65535;
  gif.height = 65535;
  gif.interlaced = true;
  gif.indexes.assign(100, 1);
  ASSERT_TRUE(write_file(dir.file("huge.gif"), gif_bytes(gif)));
  RunResult r = run_program({pxc_path(), dir.file("huge.gif"), dir.file("huge.jpg")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(r), "Insufficient memory (case 4)\n");
}
