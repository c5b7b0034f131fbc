// pxv reading what pxc reads, end to end: every format and layout through
// -P gives exactly its pixels; the source is chosen by the file itself
// (raw RGB by its header's size, then the first byte); cut and unknown
// files fail as pxc's do and leave an earlier output as it was; the
// standard streams; the bound on the stores; what -K, -b and -g do here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/picture_files.h"
#include "tests/support/png_fixture.h"
#include "tests/support/pxv_fixture.h"
#include "tests/support/targa_fixture.h"
#include "tests/support/test_support.h"

namespace {

class PxvPictureInput : public PxvTest {
 protected:
  std::string put(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(write_file(dir.file(name), bytes));
    return dir.file(name);
  }
  // pxv -P of the file, read back.
  Image through_ppm(const std::string& path, std::vector<std::string> options = {}) {
    options.insert(options.begin(), "-P");
    return read_pnm(convert(options, path, "out.ppm"));
  }
  RunResult pxc(std::vector<std::string> args) {
    args.insert(args.begin(), pxc_path());
    return run_program(args);
  }
};

// The last line of a run's error stream: its message.
std::string last_line(const std::string& err) {
  const size_t end = err.size() > 0 && err.back() == '\n' ? err.size() - 1 : err.size();
  const size_t start = err.rfind('\n', end == 0 ? 0 : end - 1);
  return err.substr(start == std::string::npos ? 0 : start + 1,
                    end - (start == std::string::npos ? 0 : start + 1));
}

Image gray_card(int width, int height) { return make_test_card(width, height, 1); }

}  // namespace

TEST_F(PxvPictureInput, EachFormatThroughPpmGivesItsPixels) {
  const IndexedPicture few = some_picture(45, 29, 16, true);
  const IndexedPicture wide = some_picture(43, 21, 256, false);
  const Image card = make_test_card(47, 31);
  const Image gray = gray_card(39, 27);
  struct Case {
    const char* what;
    std::string bytes;
    Image expected;
  } cases[] = {
      {"P6", pnm_bytes(card), card},
      {"P3", pnm_bytes(card, true), card},
      {"P5", pnm_bytes(gray), gray},
      {"P2", pnm_bytes(gray, true), gray},
      {"Targa, top down", targa_of(card, false, false), card},
      {"Targa, bottom up, run-length", targa_of(card, true, true), card},
      {"gray Targa, bottom up", targa_of(gray, true, false), gray},
      {"GIF", gif_of(wide), wide.rgb()},
      {"GIF, interlaced", gif_of(few, true), few.rgb()},
      {"MAG, 16 colours", mag_of(few, 16), few.rgb()},
      {"MAG, 256 colours", mag_of(wide, 256), wide.rgb()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(max_difference(through_ppm(put("in.pic", c.bytes)), c.expected), 0);
  }
}

TEST_F(PxvPictureInput, EveryPngLayoutThroughPpmGivesItsPixels) {
  // Every colour type and depth, tRNS, interlaced, 16 bits rounded, alpha
  // over white: the cases of pxc's PNG tests, by Pillow and ImageMagick.
  for (const PngCase& c : make_png_cases(dir.path())) {
    SCOPED_TRACE(c.what);
    if (!c.error.empty()) continue;  // a coder that cannot make the layout
    EXPECT_EQ(max_difference(through_ppm(c.path), c.pixels), 0);
  }
  const Image card = make_test_card(64, 41);
  for (bool interlaced : {false, true}) {
    ASSERT_TRUE(write_png_with_imagemagick(dir.file("card.png"), card, interlaced));
    EXPECT_EQ(max_difference(through_ppm(dir.file("card.png")), card), 0) << interlaced;
  }
}

TEST_F(PxvPictureInput, TwoHundredLineMagHasItsRowsDoubled) {
  const IndexedPicture p = some_picture(32, 9, 16, true);
  const Image rows = p.rgb();
  Image doubled{32, 18, 3, {}};
  for (int y = 0; y < 9; ++y)
    for (int copy = 0; copy < 2; ++copy)
      doubled.pixels.insert(doubled.pixels.end(), rows.at(0, y), rows.at(0, y) + 32 * 3);
  const std::string in = put("tall.mag", mag_of(p, 16, true));
  EXPECT_EQ(max_difference(through_ppm(in), doubled), 0);
  const RunResult r = pxv({"-d", "-P", in, dir.file("d.ppm")});
  EXPECT_NE(r.err.find("200-line MAG picture: each row is written twice\n"), std::string::npos);
}

TEST_F(PxvPictureInput, WritersKeepTheirProgressPace) {
  // Batches of 8 rows: one "O" for each "o", one more for a last short one.
  const Image card = make_test_card(20, 100);
  const RunResult r = pxv({"-P", put("in.ppm", pnm_bytes(card)), dir.file("o.ppm")});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\r\nJPEG ==> PPM\r\n\x1b[s\n" + std::string(12, 'o') + "\x1b[u\n" +
                       std::string(13, 'O'));
}

TEST_F(PxvPictureInput, RawRgbIsReadWhereItsHeaderGivesItsLength) {
  const Image card = make_test_card(40, 25);
  // A first pixel of 0x00 or 0xFF would read as a Targa file or a JPEG.
  Image dark = card;
  dark.pixels[0] = dark.pixels[1] = dark.pixels[2] = 0;
  Image light = card;
  light.pixels[0] = light.pixels[1] = light.pixels[2] = 255;
  struct Case {
    const char* what;
    const Image& image;
    const char* header_ext;
    std::string header;
  } cases[] = {
      {"FAL", card, ".fal", fal_header_of(40, 25)},
      {"IPR", dark, ".ipr", ipr_header_of(40, 25)},
      {"white first pixel", light, ".fal", fal_header_of(40, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("pic.rgb", q0_of(c.image));
    put(std::string("pic") + c.header_ext, c.header);
    EXPECT_EQ(max_difference(through_ppm(dir.file("pic.rgb")), c.image), 0);
    std::remove(dir.file(std::string("pic") + c.header_ext).c_str());
  }

  // A header whose size the file does not hold says nothing of it: the
  // first byte chooses, and 0x01 chooses nothing.
  Image odd = card;
  odd.pixels[0] = 1;
  put("odd.rgb", q0_of(odd).substr(1));
  put("odd.fal", fal_header_of(40, 25));
  const RunResult short_data = pxv({"-P", dir.file("odd.rgb"), dir.file("o.ppm")});
  EXPECT_EQ(short_data.status, 1);
  EXPECT_EQ(last_line(short_data.err), "Unrecognized input file format");

  // A JPEG beside a header (pxv photo.jpg photo.rgb writes photo.fal) is
  // read as the JPEG it is.
  const std::string photo = jpeg("photo.jpg", make_test_card(64, 48));
  convert({}, photo, "photo.rgb");
  const Image from_jpeg = through_ppm(photo);
  EXPECT_EQ(from_jpeg.width, 64);
  EXPECT_EQ(max_difference(through_ppm(dir.file("photo.rgb")), from_jpeg), 0);
}

TEST_F(PxvPictureInput, AnOutputOnTheRawInputsHeaderIsRefused) {
  const Image card = make_test_card(16, 8);
  put("pic.rgb", q0_of(card));
  const std::string header = put("pic.fal", fal_header_of(16, 8));
  for (std::vector<std::string> args : {std::vector<std::string>{"-P", dir.file("pic.rgb"), header},
                                        {"-F", dir.file("pic.rgb"), dir.file("pic.q0")}}) {
    // -F's own header, pic.fal beside pic.q0, would replace the input's.
    const RunResult r = pxv(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("is the input's header file"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(header), fal_header_of(16, 8));
  }
}

TEST_F(PxvPictureInput, AHeaderThatIsNoFileIsPassedOver) {
  // A FIFO would hold the run for ever: it is no header.
  const std::string fifo = dir.file("pic.fal");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Image card = make_test_card(16, 8);
  const std::string in = put("pic.ppm", pnm_bytes(card));
  EXPECT_EQ(max_difference(through_ppm(in), card), 0);
}

TEST_F(PxvPictureInput, CutAndUnknownFilesFailAsPxcsDoAndKeepTheEarlierOutput) {
  const IndexedPicture p = some_picture(64, 40, 16, true);
  const Image card = make_test_card(64, 40);
  std::string png;
  ASSERT_TRUE(write_png_with_imagemagick(dir.file("full.png"), card, false));
  png = read_file(dir.file("full.png"));
  std::string interlaced_png;
  ASSERT_TRUE(write_png_with_imagemagick(dir.file("full_i.png"), card, true));
  interlaced_png = read_file(dir.file("full_i.png"));
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // pxv's; pxc's the same where it reads the file
    bool pxc_reads = true;
  } cases[] = {
      {"P6", pnm_bytes(card).substr(0, 3000), "Premature EOF in PPM file"},
      {"P3", pnm_bytes(card, true).substr(0, 3000), "Premature EOF in PPM file"},
      {"Targa", targa_of(card, false, false).substr(0, 3000), "Premature EOF in Targa file"},
      {"bottom-up RLE Targa", targa_of(card, true, true).substr(0, 3000),
       "Premature EOF in Targa file"},
      {"GIF", gif_of(p).substr(0, 200), "Premature EOF in GIF file"},
      {"interlaced GIF", gif_of(p, true).substr(0, 200), "Premature EOF in GIF file"},
      {"PNG", png.substr(0, 3000), "Premature EOF in PNG file"},
      {"interlaced PNG", interlaced_png.substr(0, 3000), "Premature EOF in PNG file"},
      {"MAG", mag_of(p, 16).substr(0, 300), ""},
      {"unknown", "BM this is no picture", "Unrecognized input file format", false},
      {"one byte", "G", "Not a GIF file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = put("cut.pic", c.bytes);
    for (const char* option : {"-P", "-G", "-M"}) {
      ASSERT_TRUE(write_file(dir.file("out.img"), "earlier"));
      const RunResult r = pxv({option, in, dir.file("out.img")});
      EXPECT_EQ(r.status, 1) << option;
      if (!c.message.empty()) {
        EXPECT_EQ(last_line(r.err), c.message) << option;
      }
      EXPECT_EQ(read_file(dir.file("out.img")), "earlier") << option;
      if (!c.pxc_reads) continue;
      const RunResult from_pxc = pxc({in, dir.file("out.jpg")});
      EXPECT_EQ(from_pxc.status, 1);
      EXPECT_EQ(last_line(r.err), last_line(from_pxc.err)) << option;
    }
  }
}

TEST_F(PxvPictureInput, ThroughTheStandardStreams) {
  const IndexedPicture p = some_picture(48, 30, 16, true);
  const std::string mag = mag_of(p, 16);
  RunResult r = run_program({pxv_path(), "-M", "-", "-"}, mag);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(write_file(dir.file("back.mag"), r.out));
  EXPECT_EQ(max_difference(read_back(dir.file("back.mag"), "mag"), p.rgb()), 0);

  // A bottom-up Targa from a pipe goes through the store.
  const Image card = make_test_card(33, 21);
  r = run_program({pxv_path(), "-P", "-", "-"}, targa_of(card, true, true));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(max_difference(parse_pnm(r.out), card), 0);
}

TEST_F(PxvPictureInput, StoresCountTogetherAgainstTheBound) {
  // A bottom-up Targa from a pipe is kept whole by its reader, 3 bytes a
  // pixel: 10000 x 9000 is 270 MB, under the bound alone. -G keeps the
  // picture to count its colours, 270 MB more: together past 512 MiB,
  // refused before anything is read or written.
  TargaFixture header;
  header.width = 10000;
  header.height = 9000;
  header.descriptor = 0x00;
  const std::string targa = targa_bytes(header);
  RunResult alone = run_program({pxv_path(), "-P", "-", dir.file("o.ppm")}, targa);
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(last_line(alone.err), "Premature EOF in Targa file");
  for (std::vector<std::string> args : {std::vector<std::string>{"-G", "-", dir.file("o.img")},
                                        {"-M", "-", dir.file("o.img")},
                                        {"-m", "-"}}) {
    const std::string option = args[0];
    args.insert(args.begin(), pxv_path());
    const RunResult both = run_program(args, targa);
    EXPECT_EQ(both.status, 1) << option;
    EXPECT_EQ(last_line(both.err), "Insufficient memory (case 4)") << option;
    EXPECT_EQ(both.out, "") << option;
    EXPECT_FALSE(file_exists(dir.file("o.img")));
  }
}

TEST_F(PxvPictureInput, JpegOptionsSayTheyChangeNothingHere) {
  const Image card = make_test_card(24, 16);
  const std::string in = put("in.ppm", pnm_bytes(card));
  struct Case {
    std::vector<std::string> options;
    std::string line;
  } cases[] = {
      {{"-K"}, "-K has no effect: the input is no JPEG\n"},
      {{"-b"}, "-b has no effect: the input is no JPEG\n"},
      {{"-K", "-b"}, "-K and -b have no effect: the input is no JPEG\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(max_difference(through_ppm(in, c.options), card), 0);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", "-P", in, dir.file("o.ppm")});
    EXPECT_NE(pxv(args).err.find(c.line), std::string::npos);
    args = c.options;
    args.insert(args.end(), {"-P", in, dir.file("o.ppm")});
    EXPECT_EQ(pxv(args).err.find("no effect"), std::string::npos);  // only with -d
  }
}

TEST_F(PxvPictureInput, GrayOfAColourPictureIsItsLuma) {
  // Pillow's convert("L"), an independent coder, rounds the same luma as
  // libjpeg's RGB to gray conversion.
  const Image card = make_test_card(50, 30);
  const std::string in = put("in.ppm", pnm_bytes(card));
  const Image gray = read_pnm(convert({"-g", "-P"}, in, "gray.pgm"));
  ASSERT_EQ(gray.components, 1);
  EXPECT_EQ(max_difference(gray, decode_with_pillow(in, true)), 0);
}
