// The colours of a picture that is no JPEG, end to end: every format into
// every file output against its own pixels; a picture kept exactly wherever
// its target holds its colours (any picture through -P, -T, -N, FAL and
// IPR; up to 256 colours through -G, -q N for N at least its count and
// 386M; 16 colours on the PC-9801's levels through -M and the 16-colour
// screen, -A); any other reduced exactly as its JPEG would be; and the
// screens showing what the readers read.
#include <gtest/gtest.h>

#include "tests/support/picture_files.h"
#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct Source {
  const char* what;
  std::string file;  // in the test's directory
  Image pixels;
  bool gray = false;
};

struct Output {
  std::vector<std::string> options;
  const char* kind;  // for read_back
  const char* name;
};

const Output file_outputs[] = {
    {{"-F"}, "q0", "out.rgb"},
    {{"-i"}, "q0", "out.raw"},
    {{"-P"}, "ppm", "out.ppm"},
    {{"-T"}, "targa", "out.tga"},
    {{"-N"}, "png", "out.png"},
    {{"-G"}, "gif", "out.gif"},
    {{"-M"}, "mag", "out.mag"},
    {{"-M", "-q", "256"}, "mag", "out.mag"},
    {{"-N", "-q", "256"}, "png", "out.png"},
};

Image as_rgb(const Image& image) {
  if (image.components == 3) return image;
  Image out{image.width, image.height, 3, {}};
  for (uint8_t v : image.pixels) out.pixels.insert(out.pixels.end(), {v, v, v});
  return out;
}

// Whether the output holds the source as it is: FAL, IPR, PPM, Targa and
// PNG hold any picture; GIF and a palette up to 256 colours; MAG's 16
// colours need the PC-9801's levels.
bool holds(const Output& out, const Source& source, bool pc98_levels) {
  const std::string first = out.options[0];
  const size_t colors = color_count(source.pixels);
  if (first == "-M") return out.options.size() > 1 ? colors <= 256 : colors <= 16 && pc98_levels;
  if (first == "-G" || out.options.size() > 1) return colors <= 256;
  return true;
}

class PxvPictureColors : public PxvTest {
 protected:
  Source make(const char* what, const std::string& name, const std::string& bytes,
              const Image& pixels) {
    EXPECT_TRUE(write_file(dir.file(name), bytes));
    return {what, dir.file(name), pixels, pixels.components == 1};
  }
  Image written(const Source& source, const Output& out) {
    const std::string path = convert(out.options, source.file, out.name);
    const bool gray_file =
        source.gray && std::string(out.kind) != "q0" && std::string(out.kind) != "mag";
    Image back = read_back(path, out.kind, gray_file, source.pixels.width, source.pixels.height);
    return gray_file ? back : as_rgb(back);
  }
  Image expected(const Source& source, const Output& out) {
    const bool gray_file =
        source.gray && std::string(out.kind) != "q0" && std::string(out.kind) != "mag";
    return gray_file ? source.pixels : as_rgb(source.pixels);
  }
};

}  // namespace

TEST_F(PxvPictureColors, EveryFormatIntoEveryFileOutputKeepsWhatTheOutputHolds) {
  const IndexedPicture few = some_picture(45, 27, 16, true);
  const IndexedPicture wide = some_picture(37, 23, 256, false);
  const Image card = make_test_card(41, 26);
  const Image gray = make_test_card(40, 24, 1);
  std::vector<Source> sources = {
      make("16-colour MAG", "few.mag", mag_of(few, 16), few.rgb()),
      make("16-colour GIF", "few.gif", gif_of(few), few.rgb()),
      make("16-colour Targa", "few.tga", targa_of(few.rgb(), true, true), few.rgb()),
      make("256-colour MAG", "wide.mag", mag_of(wide, 256), wide.rgb()),
      make("256-colour GIF", "wide.gif", gif_of(wide, true), wide.rgb()),
      make("photo PPM", "card.ppm", pnm_bytes(card), card),
      make("gray PGM", "gray.pgm", pnm_bytes(gray, true), gray),
  };
  ASSERT_TRUE(write_png_with_imagemagick(dir.file("card.png"), card, true));
  sources.push_back({"photo PNG", dir.file("card.png"), card});
  for (const Source& source : sources) {
    const bool pc98_levels = source.file.find("few") != std::string::npos;
    for (const Output& out : file_outputs) {
      SCOPED_TRACE(std::string(source.what) + " through " + out.options[0] +
                   (out.options.size() > 1 ? " -q" : ""));
      const Image back = written(source, out);
      if (holds(out, source, pc98_levels)) {
        EXPECT_EQ(max_difference(back, expected(source, out)), 0);
      } else {
        // Reduced: the output's colours, no more, and the picture's shape.
        EXPECT_EQ(back.width, source.pixels.width);
        const bool mag16 = std::string(out.options[0]) == "-M" && out.options.size() == 1;
        EXPECT_LE(color_count(back), mag16 ? 16u : 256u);
      }
    }
  }
}

TEST_F(PxvPictureColors, AMapKeepsThePicturesColoursWhenItHasRoomForThem) {
  const IndexedPicture few = some_picture(40, 20, 16, false);
  const std::string in = dir.file("few.gif");
  ASSERT_TRUE(write_file(in, gif_of(few)));
  struct Case {
    std::vector<std::string> options;
    const char* kind;
    bool exact;
  } cases[] = {
      {{"-N", "-q", "16"}, "png", true},       {{"-N", "-q", "200"}, "png", true},
      {{"-G", "-q", "16"}, "gif", true},       {{"-T", "-q", "16"}, "targa", true},
      {{"-P", "-q", "16"}, "ppm", true},       {{"-N", "-q", "15"}, "png", false},
      {{"-G", "-q", "8", "-D"}, "gif", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " -q " + c.options[2]);
    const Image back = read_back(convert(c.options, in, "out.img"), c.kind);
    EXPECT_EQ(max_difference(back, few.rgb()) == 0, c.exact);
    EXPECT_LE(color_count(back), static_cast<size_t>(std::stoi(c.options[2])));
  }
  // A palette PNG of the picture's own 16 colours: 4 bits a pixel.
  const std::string png = read_file(convert({"-N", "-q", "200"}, in, "own.png"));
  EXPECT_EQ(png[24], 4);  // IHDR's bit depth
  EXPECT_EQ(png[25], 3);  // palette

  // A gray picture of ten levels, and one of one colour.
  Image levels{30, 10, 1, {}};
  for (int i = 0; i < 300; ++i) levels.pixels.push_back(static_cast<uint8_t>(i % 10 * 25));
  ASSERT_TRUE(write_file(dir.file("levels.pgm"), pnm_bytes(levels)));
  EXPECT_EQ(max_difference(read_back(convert({"-G", "-q", "10"}, dir.file("levels.pgm"), "l.gif"),
                                     "gif", true),
                           levels),
            0);
  EXPECT_NE(max_difference(
                read_back(convert({"-G", "-q", "9"}, dir.file("levels.pgm"), "l.gif"), "gif", true),
                levels),
            0);
  Image flat{9, 4, 3, std::vector<uint8_t>(108, 200)};
  ASSERT_TRUE(write_file(dir.file("flat.ppm"), pnm_bytes(flat)));
  EXPECT_EQ(max_difference(read_back(convert({"-G"}, dir.file("flat.ppm"), "f.gif"), "gif"), flat),
            0);
}

TEST_F(PxvPictureColors, APictureOfMoreColoursIsReducedAsItsJpegIs) {
  // The PPM of a JPEG's pixels through the quantizer on rows gives the
  // same file, byte for byte, as the JPEG through libjpeg's own.
  for (int components : {3, 1}) {
    const std::string photo = jpeg("photo.jpg", make_test_card(83, 51, components));
    const std::string pixels = convert({"-P"}, photo, components == 3 ? "photo.ppm" : "photo.pgm");
    const std::vector<std::vector<std::string>> option_sets = {{"-G"},
                                                               {"-G", "-q", "16", "-D"},
                                                               {"-P", "-q", "100"},
                                                               {"-T", "-q", "8"},
                                                               {"-N", "-q", "200"},
                                                               {"-F", "-q", "64"},
                                                               {"-i", "-q", "27"}};
    for (const auto& options : option_sets) {
      SCOPED_TRACE(testing::Message() << components << " components, " << options[0]);
      const std::string from_jpeg = read_file(convert(options, photo, "a.img"));
      const std::string a_header =
          file_exists(dir.file("a.fal")) ? read_file(dir.file("a.fal")) : "";
      EXPECT_EQ(read_file(convert(options, pixels, "b.img")), from_jpeg);
      if (!a_header.empty()) {
        EXPECT_EQ(read_file(dir.file("b.fal")), a_header);
      }
    }
  }
}

TEST_F(PxvPictureColors, RefusedNumbersOfColoursAsForAJpeg) {
  const std::string photo = jpeg("photo.jpg", make_test_card(40, 30));
  const std::string pixels = convert({"-P"}, photo, "photo.ppm");
  for (const char* colors : {"1", "4", "300"}) {
    SCOPED_TRACE(colors);
    const RunResult a = pxv({"-P", "-q", colors, photo, dir.file("a.ppm")});
    const RunResult b = pxv({"-P", "-q", colors, pixels, dir.file("b.ppm")});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(a.err, b.err);
  }
  // Four colours fit a map of four with no quantizer, which would want 8.
  const IndexedPicture four = some_picture(20, 10, 4, false);
  ASSERT_TRUE(write_file(dir.file("four.gif"), gif_of(four)));
  EXPECT_EQ(
      max_difference(read_back(convert({"-P", "-q", "4"}, dir.file("four.gif"), "f.ppm"), "ppm"),
                     four.rgb()),
      0);
}

class PxvPictureScreens : public PxvTest {
 protected:
  // The screen at the end of a display of the file, as the monitor shows it.
  Image screen(std::vector<std::string> args) {
    std::remove(dir.file("shot-1.png").c_str());
    args.insert(args.begin(), pxv_path());
    const RunResult r =
        run_program(args, "", {"PC98_SCREEN=none", "PC98_SNAPSHOT=" + dir.file("shot-#.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_png(dir.file("shot-1.png"));
  }
};

// The picture's place on the screen: centred, the odd column and line to
// the right and below.
Image centred_part(const Image& shot, int width, int height) {
  Image out{width, height, 3, {}};
  const int left = (640 - width) / 2, top = (400 - height) / 2;
  for (int y = 0; y < height; ++y)
    out.pixels.insert(out.pixels.end(), shot.at(left, top + y), shot.at(left, top + y) + width * 3);
  return out;
}

TEST_F(PxvPictureScreens, The386MScreenShowsMagFilesExactly) {
  for (int colors : {16, 256}) {
    SCOPED_TRACE(colors);
    const IndexedPicture p = some_picture(64, 40, colors, colors == 16);
    ASSERT_TRUE(write_file(dir.file("in.mag"), mag_of(p, colors)));
    const Image shot = screen({"-m", dir.file("in.mag")});
    ASSERT_EQ(shot.width, 640);
    EXPECT_EQ(max_difference(centred_part(shot, 64, 40), p.rgb()), 0);
  }
}

// The 16-colour screen shows a MAG file of 16 colours or fewer on the
// PC-9801's levels as it is (a 200-line one with its rows doubled); one of
// 256 as the 16-colour MAG file -M makes of it.
TEST_F(PxvPictureScreens, TheSixteenColourScreenShowsMagFiles) {
  struct Case {
    const char* what;
    int colors;
    bool lines_200;
  } cases[] = {{"16 colours", 16, false}, {"5 colours", 5, false}, {"200 lines", 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IndexedPicture p = some_picture(64, 40, c.colors, true);
    ASSERT_TRUE(write_file(dir.file("in.mag"), mag_of(p, 16, c.lines_200)));
    Image want = p.rgb();
    if (c.lines_200) {
      Image doubled{64, 80, 3, {}};
      for (int y = 0; y < 80; ++y)
        doubled.pixels.insert(doubled.pixels.end(), want.at(0, y / 2), want.at(0, y / 2) + 64 * 3);
      want = doubled;
    }
    const Image shot = screen({"-A", dir.file("in.mag")});
    ASSERT_EQ(shot.width, 640);
    EXPECT_EQ(max_difference(centred_part(shot, 64, want.height), want), 0);
  }
  const IndexedPicture many = some_picture(64, 40, 256, false);
  ASSERT_TRUE(write_file(dir.file("many.mag"), mag_of(many, 256)));
  const Image sixteen = read_back(convert({"-M"}, dir.file("many.mag"), "sixteen.mag"), "mag");
  EXPECT_EQ(max_difference(centred_part(screen({"-A", dir.file("many.mag")}), 64, 40), sixteen), 0);
}

TEST_F(PxvPictureScreens, EveryScreenShowsTheSamePixelsFromEveryFormat) {
  const IndexedPicture p = some_picture(48, 30, 16, true);
  const Image pixels = p.rgb();
  ASSERT_TRUE(write_file(dir.file("in.ppm"), pnm_bytes(pixels)));
  ASSERT_TRUE(write_file(dir.file("in.tga"), targa_of(pixels, true, true)));
  ASSERT_TRUE(write_file(dir.file("in.mag"), mag_of(p, 16)));
  ASSERT_TRUE(write_png_with_imagemagick(dir.file("in.png"), pixels, true));
  for (const char* kind : {"-H", "-S", "-Z", "-W", "-m", "-A"}) {
    SCOPED_TRACE(kind);
    const Image from_ppm = screen({kind, dir.file("in.ppm")});
    for (const char* other : {"in.tga", "in.mag", "in.png"})
      EXPECT_EQ(max_difference(screen({kind, dir.file(other)}), from_ppm), 0) << other;
    // The full-colour boards show the pixels as they are, and so does the
    // 16-colour screen, whose palette holds the picture's 16 colours.
    if (std::string(kind) == "-H" || std::string(kind) == "-S" || std::string(kind) == "-Z" ||
        std::string(kind) == "-A") {
      EXPECT_EQ(max_difference(centred_part(from_ppm, 48, 30), pixels), 0);
    }
  }
}

TEST_F(PxvPictureScreens, APictureOfMoreColoursShowsAsItsJpegDoes) {
  const std::string photo = jpeg("photo.jpg", make_test_card(120, 80));
  const std::string pixels = convert({"-P"}, photo, "photo.ppm");
  for (std::vector<std::string> options : {std::vector<std::string>{"-m"}, {"-W", "-q", "16"}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> a = options, b = options;
    a.push_back(photo);
    b.push_back(pixels);
    EXPECT_EQ(max_difference(screen(a), screen(b)), 0);
  }
}
