// GIF output end to end: the file's structure byte for byte, and its pixels
// as four independent decoders (Pillow, ImageMagick, giflib, netpbm) read
// them, against the PPM output of the same colour mapping.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Runs pxv -G on small synthetic JPEGs and checks what it prints, the layout of the GIF and the
// colours it holds. parse_gif walks the file once into a GifFile and stops at the first fault, so
// a test must find error empty before it relies on the other fields. expect_decodes_to hands the
// same file to decode_gif and compares each result with a reference picture, for which pxv -P
// usually supplies the pixels. Inputs and outputs live in the fixture's temporary directory, and
// later runs in a test may reuse a file name.
struct GifFile {
  std::string error;  // empty when the layout is sound
  std::string signature;
  int screen_width = 0, screen_height = 0, flags = 0, background = -1, aspect = -1;
  std::vector<std::array<uint8_t, 3>> table;
  int left = -1, top = -1, width = 0, height = 0, image_flags = -1, min_code_size = 0;
  std::vector<int> block_sizes;
  long data_bytes = 0;
};

// Reads the layout that the writer promises: one global table, one image,
// sub-blocks, terminator, trailer, and nothing after it.
GifFile parse_gif(const std::string& s) {
  GifFile g;
  size_t at = 0;
  // Past the end this gives -1 and leaves at where it is, so a truncated file shows up as a value
  // no real byte can have.
  auto byte = [&]() -> int { return at < s.size() ? static_cast<uint8_t>(s[at++]) : -1; };
  // The low byte is read in a statement of its own because C++ does not fix the order in which the
  // two operands of | are evaluated.
  auto le16 = [&]() { int lo = byte(); return lo | byte() << 8; };
  // The signature and screen descriptor take 13 bytes, so after this check the reads up to aspect
  // cannot run out.
  if (s.size() < 13 + 6) {
    g.error = "too short";
    return g;
  }
  g.signature = s.substr(0, 6);
  at = 6;
  g.screen_width = le16();
  g.screen_height = le16();
  g.flags = byte();
  g.background = byte();
  g.aspect = byte();
  if (!(g.flags & 0x80)) {
    g.error = "no global table";
    return g;
  }
  // The low three flag bits hold the table's size exponent less one: 0xF7 gives 1 << 8 = 256
  // entries, 0x80 gives 1 << 1 = 2.
  const int entries = 1 << ((g.flags & 7) + 1);
  // The loop below indexes s directly, without byte()'s end check, so the whole table must be
  // known to fit first.
  if (at + 3 * entries > s.size()) {
    g.error = "table runs past the file";
    return g;
  }
  for (int i = 0; i < entries; ++i, at += 3)
    g.table.push_back({static_cast<uint8_t>(s[at]), static_cast<uint8_t>(s[at + 1]),
                       static_cast<uint8_t>(s[at + 2])});
  if (byte() != ',') {
    g.error = "no image separator";
    return g;
  }
  g.left = le16();
  g.top = le16();
  g.width = le16();
  g.height = le16();
  g.image_flags = byte();
  g.min_code_size = byte();
  for (;;) {
    const int n = byte();
    if (n < 0) {
      g.error = "no block terminator";
      return g;
    }
    if (n == 0) break;
    g.block_sizes.push_back(n);
    g.data_bytes += n;
    // The jump may land beyond the end when a block is cut short. The next byte() then gives -1,
    // which is reported as a missing terminator.
    at += n;
  }
  if (byte() != ';') g.error = "no trailer";
  else if (at != s.size()) g.error = "bytes after the trailer";
  return g;
}

// Gray samples are repeated three times so that a PGM can be compared with decoders that answer in
// RGB.
Image to_rgb(const Image& img) {
  if (img.components == 3) return img;
  Image rgb{img.width, img.height, 3, {}};
  for (uint8_t v : img.pixels) rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
  return rgb;
}

// The GIF's pixels as each independent decoder gives them, in RGB.
std::vector<std::pair<std::string, Image>> decode_gif(const std::string& gif, const TempDir& dir,
                                                      int width, int height) {
  // A decoder that fails contributes an empty Image rather than ending the run, so the width check
  // in expect_decodes_to can name it. The caller passes width and height because gif2rgb's raw
  // output has no header to tell them.
  std::vector<std::pair<std::string, Image>> decoded;
  decoded.emplace_back("Pillow", decode_with_pillow(gif));
  decoded.emplace_back("ImageMagick", decode_independently(gif));
  const std::string pnm = dir.file("giftopnm.ppm");
  // The paths reach the shell as $0 and $1, not as part of the script text, so they need no
  // escaping beyond the quotes.
  RunResult netpbm = run_program({"/bin/sh", "-c", "giftopnm \"$0\" | ppmtoppm > \"$1\"", gif, pnm});
  decoded.emplace_back("netpbm", netpbm.status == 0 ? read_pnm(pnm) : Image{});
  const std::string raw = dir.file("gif2rgb.rgb");
  RunResult giflib = run_program({"/usr/bin/gif2rgb", "-1", "-o", raw, gif});
  decoded.emplace_back("giflib", giflib.status == 0 ? q0_image(read_file(raw), width, height)
                                                    : Image{});
  return decoded;
}

class PxvGif : public PxvTest {
 protected:
  // The comparison is exact, sample for sample. A wrong width leaves this helper at once, skipping
  // the remaining decoders, but the calling test goes on.
  void expect_decodes_to(const std::string& gif, const Image& expected) {
    for (const auto& [decoder, image] : decode_gif(gif, dir, expected.width, expected.height)) {
      ASSERT_EQ(image.width, expected.width) << decoder;
      EXPECT_TRUE(image.pixels == to_rgb(expected).pixels) << decoder;
    }
  }
};

// The scale has one o per full 8 rows and the marks are counted separately, because the two can
// differ: a picture of one row has no o but still gets one O. The escape sequences save the cursor
// before the scale and bring it back for the marks.
std::string progress(int height, int marks) {
  return std::string("\r\nJPEG ==> GIF\r\n\x1b[s\n") + std::string(height / 8, 'o') +
         "\x1b[u\n" + std::string(marks, 'O');
}

}  // namespace

TEST_F(PxvGif, RgbPhotoIsTheMappedPpm) {
  const std::string in = jpeg("photo.jpg", make_test_card(640, 400));
  RunResult r = pxv({"-G", in, dir.file("photo.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, progress(400, 50));  // 4:2:0: batches of 16 rows
  const std::string gif = read_file(dir.file("photo.gif"));
  const GifFile g = parse_gif(gif);
  ASSERT_EQ(g.error, "");
  EXPECT_EQ(g.signature, "GIF87a");
  EXPECT_EQ(g.screen_width, 640);
  EXPECT_EQ(g.screen_height, 400);
  EXPECT_EQ(g.flags, 0xF7);
  EXPECT_EQ(g.background, 0);
  EXPECT_EQ(g.aspect, 0);
  EXPECT_EQ(g.left, 0);
  EXPECT_EQ(g.top, 0);
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 400);
  EXPECT_EQ(g.image_flags, 0);
  EXPECT_EQ(g.min_code_size, 8);
  // Busy enough to fill the code space many times over.
  EXPECT_GT(g.data_bytes, 4096 * 12 / 8 * 4);
  // Only the last block may be shorter than 255. Writing i + 1 < size() also keeps an empty list
  // from wrapping around, as size() - 1 would.
  for (size_t i = 0; i + 1 < g.block_sizes.size(); ++i) ASSERT_EQ(g.block_sizes[i], 255) << i;

  // The reference asks for 256 colours explicitly, the number -G uses when no -q is given.
  const Image mapped = read_pnm(convert({"-P", "-q", "256"}, in, "photo.ppm"));
  ASSERT_EQ(mapped.width, 640);
  expect_decodes_to(dir.file("photo.gif"), mapped);
  // The table holds the map's colours, which the pixels use.
  std::set<std::array<uint8_t, 3>> used;
  for (size_t i = 0; i < mapped.pixels.size(); i += 3)
    used.insert({mapped.pixels[i], mapped.pixels[i + 1], mapped.pixels[i + 2]});
  const std::set<std::array<uint8_t, 3>> table(g.table.begin(), g.table.end());
  // This is a one-way check: the table may hold colours that no pixel uses.
  for (const auto& colour : used) EXPECT_TRUE(table.contains(colour));
}

// A large picture is compressed on a thread of its own, behind the
// decoding: the same file as row by row, and a write that fails ends the
// run as it does there.
TEST_F(PxvGif, CompressedBehindTheDecodingTheFileIsTheSame) {
  const std::string colour = jpeg("big.jpg", make_test_card(1100, 700));
  const std::string gray = jpeg("bigg.jpg", make_test_card(1000, 800, 1));
  for (const std::string& in : {colour, gray}) {
    SCOPED_TRACE(in);
    const RunsByThreads runs =
        run_with_one_and_many_threads({pxv_path(), "-G", in, dir.file("t.gif")}, dir.file("t.gif"));
    ASSERT_EQ(runs.one.status, 0) << runs.one.err;
    EXPECT_EQ(runs.many.status, 0) << runs.many.err;
    EXPECT_EQ(runs.many.out, runs.one.out);
    EXPECT_TRUE(runs.many_file == runs.one_file);
    // Two missing or empty files would compare equal above, so the output must also have content.
    EXPECT_FALSE(runs.one_file.empty());
    // Writes to /dev/full fail for lack of space. One thread and several are both tried, since the
    // error has to reach the exit status and message either way.
    for (const char* threads : {"1", "3"}) {
      const RunResult full =
          run_program({pxv_path(), "-G", in, "/dev/full"}, "", {std::string("PX_THREADS=") + threads});
      EXPECT_EQ(full.status, 1) << threads;
      EXPECT_TRUE(full.err.ends_with("\nOutput file write error\n")) << full.err;
    }
  }
}

TEST_F(PxvGif, GrayRowsGetTheGrayTable) {
  const std::string gray = jpeg("gray.jpg", make_test_card(320, 200, 1));
  const std::string colour = jpeg("colour.jpg", make_test_card(320, 200));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string in;
  } cases[] = {{"gray JPEG", {}, gray}, {"-g", {"-g"}, colour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the output letter before a copy of the case's options, so the GIF and its PGM reference
    // are made with the same settings.
    auto with = [&](const char* letter) {
      std::vector<std::string> args = c.options;
      args.insert(args.begin(), letter);
      return args;
    };
    std::vector<std::string> args = with("-G");
    args.push_back(c.in);
    args.push_back(dir.file("g.gif"));
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, progress(200, 25));  // gray: batches of 8 rows
    const GifFile g = parse_gif(read_file(dir.file("g.gif")));
    ASSERT_EQ(g.error, "");
    EXPECT_EQ(g.flags, 0xF7);
    EXPECT_EQ(g.min_code_size, 8);
    ASSERT_EQ(g.table.size(), 256u);
    // Entry i must be the gray level i, which makes a pixel's index its gray value.
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = static_cast<uint8_t>(i);
      ASSERT_EQ(g.table[i], (std::array<uint8_t, 3>{v, v, v})) << i;
    }
    const Image pgm = read_pnm(convert(with("-P"), c.in, "g.pgm"));
    ASSERT_EQ(pgm.components, 1);
    expect_decodes_to(dir.file("g.gif"), pgm);
  }
}

TEST_F(PxvGif, TableSizeFollowsTheColourCount) {
  const std::string gray = jpeg("gray.jpg", make_test_card(200, 120, 1));
  const std::string colour = jpeg("colour.jpg", make_test_card(200, 120));
  struct Case {
    const char* q;
    bool gray;
    int colors;  // what libjpeg's one-pass map holds for the request
    // The table is the next power of two that holds the colours, and the flags carry that size
    // less one twice, in bits 4 to 6 and 0 to 2. For 100 colours that is 7 bits: 128 entries and
    // 0x80 | 6 << 4 | 6 = 0xE6.
    int flags, entries, min_code_size;
  } cases[] = {
      {"2", true, 2, 0x80, 2, 2},  // one bit, but codes need two
      {"4", true, 4, 0x91, 4, 2},
      {"16", false, 16, 0xB3, 16, 4},
      {"100", false, 100, 0xE6, 128, 7},  // 5 x 5 x 4 levels
      {"256", false, 252, 0xF7, 256, 8},  // 6 x 7 x 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    const std::string in = c.gray ? gray : colour;
    RunResult r = pxv({"-G", "-q", c.q, in, dir.file("t.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The GIF writer has only the one row writer: marks appear with -q too.
    EXPECT_EQ(r.out, progress(120, 15));
    const GifFile g = parse_gif(read_file(dir.file("t.gif")));
    ASSERT_EQ(g.error, "");
    EXPECT_EQ(g.flags, c.flags);
    EXPECT_EQ(g.min_code_size, c.min_code_size);
    ASSERT_EQ(static_cast<int>(g.table.size()), c.entries);
    // A set drops duplicates, so a size equal to the colour count proves that the used entries all
    // differ. The ASSERT on the table size above keeps begin() + c.colors in range.
    const std::set<std::array<uint8_t, 3>> colours(g.table.begin(), g.table.begin() + c.colors);
    EXPECT_EQ(static_cast<int>(colours.size()), c.colors);
    // Entries past the map are black padding, such as 252 to 255 for the 252-colour map.
    for (int i = c.colors; i < c.entries; ++i)
      EXPECT_EQ(g.table[i], (std::array<uint8_t, 3>{0, 0, 0})) << i;
    expect_decodes_to(dir.file("t.gif"),
                      read_pnm(convert({"-P", "-q", c.q}, in, "t.ppm")));
  }
}

TEST_F(PxvGif, LargeRequestIsLoweredTo256) {
  const std::string in = jpeg("c.jpg", make_test_card(64, 48));
  const std::string q256 = read_file(convert({"-G", "-q", "256"}, in, "a.gif"));
  EXPECT_EQ(read_file(convert({"-G", "-q", "1000"}, in, "b.gif")), q256);
  EXPECT_EQ(read_file(convert({"-G"}, in, "c.gif")), q256);
}

TEST_F(PxvGif, OnePixelImage) {
  const std::string in = jpeg("one.jpg", make_test_card(1, 1, 1));
  // The expected pixel is taken from the decoded PGM, not from the test card, because JPEG coding
  // may change the value.
  const Image pgm = read_pnm(convert({"-P"}, in, "one.pgm"));
  ASSERT_EQ(pgm.pixels.size(), 1u);
  const uint32_t v = pgm.pixels[0];
  RunResult r = pxv({"-G", in, dir.file("one.gif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, progress(1, 1));

  // The explicit lengths here and below are needed because the literals contain zero bytes, at
  // which a plain C string would end.
  std::string expected("GIF87a\x01\x00\x01\x00\xF7\x00\x00", 13);
  for (int i = 0; i < 256; ++i) expected.append(3, static_cast<char>(i));
  expected.append(",\0\0\0\0\x01\x00\x01\x00\x00\x08", 11);
  // Three 9-bit codes, least significant bit first: clear, the pixel, end.
  const uint32_t bits = 256 | v << 9 | 257u << 18;
  expected += '\x04';
  for (int k = 0; k < 4; ++k) expected += static_cast<char>(bits >> (8 * k));
  expected.append("\0;", 2);
  EXPECT_EQ(read_file(dir.file("one.gif")), expected);
  expect_decodes_to(dir.file("one.gif"), pgm);
}

TEST_F(PxvGif, OddShapesDecodeExactly) {
  // The shapes cover a single row, a single column and sides that are not multiples of 8, where
  // the decoder's blocks reach past the picture's edge.
  const std::pair<int, int> shapes[] = {{1, 1}, {17, 3}, {1, 100}, {700, 1}, {33, 57}};
  for (const auto& [w, h] : shapes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string in = jpeg("s.jpg", make_test_card(w, h));
    expect_decodes_to(convert({"-G"}, in, "s.gif"),
                      read_pnm(convert({"-P", "-q", "256"}, in, "s.ppm")));
  }
}

TEST_F(PxvGif, Failures) {
  // CMYK is refused when the module is chosen: no output is left.
  const std::string cmyk =
      jpeg("cmyk.jpg", make_test_card(16, 16, 4), {.h_sampling = 1, .v_sampling = 1});
  RunResult refused = pxv({"-G", cmyk, dir.file("k.gif")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with("\nGIF output must be grayscale or RGB\n")) << refused.err;
  // Even the progress heading must be absent, which shows that the refusal comes before any output
  // starts.
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(file_exists(dir.file("k.gif")));

  const std::string in = jpeg("f.jpg", make_test_card(64, 64));
  RunResult full = pxv({"-G", in, "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.err.ends_with("\nOutput file write error\n")) << full.err;
}
