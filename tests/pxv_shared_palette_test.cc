// pxv -M -c FILE end to end: the palette taken from a MAG, GIF or PNG file
// is the output's, entry for entry and in order; a picture made of its
// colours comes back exact; what -c refuses, with status 2 and an earlier
// output kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "readers/mag_decoder.h"
#include "tests/support/gif_fixture.h"
#include "tests/support/mag_string_source.h"
#include "tests/support/picture_files.h"
#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Palette = std::vector<std::array<uint8_t, 3>>;

MagPicture mag_header(const std::string& path) {
  const std::string bytes = read_file(path);
  StringSource source(bytes);
  MagDecoder decoder(source, {[](void*, const char* message) { ADD_FAILURE() << message; throw 0; },
                              nullptr});
  decoder.open_header();
  return decoder.picture();
}

Palette first_entries(const MagPicture& picture, size_t count) {
  Palette p;
  for (size_t i = 0; i < count; ++i)
    p.push_back({picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]});
  return p;
}

// The PLTE chunk of a PNG file, read from its bytes.
Palette png_plte(const std::string& bytes) {
  Palette p;
  const size_t at = bytes.find("PLTE");
  if (at == std::string::npos || at < 4) return p;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const size_t length = size_t{byte(at - 4)} << 24 | byte(at - 3) << 16 | byte(at - 2) << 8 | byte(at - 1);
  for (size_t i = 0; i + 3 <= length; i += 3)
    p.push_back({byte(at + 4 + i), byte(at + 5 + i), byte(at + 6 + i)});
  return p;
}

class PxvSharedPalette : public PxvTest {
 protected:
  std::string put(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(write_file(dir.file(name), bytes));
    return dir.file(name);
  }
};

}  // namespace

// The first picture's MAG file gives the second one its palette; so do a
// GIF's colour map (the global one, else the first image's) and a PNG's
// PLTE, the first 16 entries or with -q as many as it names.
TEST_F(PxvSharedPalette, OutputTakesTheFilesPalette) {
  const std::string first = convert({"-M"}, jpeg("first.jpg", make_test_card(160, 100)), "first.mag");
  const IndexedPicture levels = some_picture(40, 30, 16, true);
  const IndexedPicture free_levels = some_picture(40, 30, 200, false);
  GifFixture local;  // no global map: the image's own
  local.width = local.height = 2;
  local.local_map = {{0, 17, 34}, {255, 238, 221}, {68, 68, 68}, {136, 0, 255}};
  local.indexes = {0, 1, 2, 3};
  local.lzw.code_size = 2;
  std::string png = dir.file("pal.png");
  ASSERT_TRUE(write_png_with_imagemagick(png, levels.rgb(), false));
  Palette png_palette = png_plte(read_file(png));
  ASSERT_GE(png_palette.size(), 16u);
  png_palette.resize(16);
  IndexedPicture sixteens = levels;  // the levels stored as v*16, 0xF0 the brightest
  for (auto& color : sixteens.palette)
    for (uint8_t& gun : color) gun = static_cast<uint8_t>(gun / 17 * 16);

  struct Case {
    std::string what, file;
    std::vector<std::string> options;
    Palette want;
    int file_colors;
  } cases[] = {
      {"MAG", first, {}, first_entries(mag_header(first), 16), 16},
      {"GIF", put("pal.gif", gif_of(levels)), {}, levels.palette, 16},
      {"GIF -q 8", dir.file("pal.gif"), {"-q", "8"}, Palette(levels.palette.begin(), levels.palette.begin() + 8), 16},
      {"MAG of levels stored as v*16", put("sixteens.mag", mag_of(sixteens, 16)), {}, levels.palette, 16},
      {"GIF local map", put("local.gif", gif_bytes(local)), {}, local.local_map, 16},
      {"PNG", png, {}, png_palette, 16},
      {"256-colour MAG -q 256", put("free.mag", mag_of(free_levels, 256)), {"-q", "256"},
       first_entries(mag_header(dir.file("free.mag")), 256), 256},
  };
  const std::string second = jpeg("second.jpg", make_test_card(120, 90));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-M", "-c", c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const MagPicture got = mag_header(convert(args, second, "second.mag"));
    EXPECT_EQ(got.colors, c.file_colors);
    EXPECT_EQ(first_entries(got, c.want.size()), c.want);
    EXPECT_EQ(first_entries(got, c.file_colors), [&] {
      Palette whole = c.want;
      whole.resize(c.file_colors);  // the entries past the file's are 0
      return whole;
    }());
  }
}

// A picture of the palette's colours, some or all, in any order, is
// written exactly: no dither where every pixel is held.
TEST_F(PxvSharedPalette, PictureOfThePalettesColoursIsExact) {
  struct Case {
    std::string what;
    int colors;
    bool levels;
    std::vector<std::string> options;
  } cases[] = {
      {"16 on levels", 16, true, {}},
      {"16 on levels, no dither", 16, true, {"-D"}},
      {"200 free", 200, false, {"-q", "256"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexedPicture shared = some_picture(64, 48, c.colors, c.levels);
    const std::string palette = put("shared.mag", mag_of(shared, c.colors > 16 ? 256 : 16));
    // The picture uses half of them, the palette's last ones first.
    IndexedPicture picture = shared;
    for (uint8_t& i : picture.indexes) i = static_cast<uint8_t>(c.colors - 1 - i % (c.colors / 2));
    const std::string in = put("picture.ppm", pnm_bytes(picture.rgb()));
    std::vector<std::string> args = {"-M", "-c", palette};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Image back = read_back(convert(args, in, "picture.mag"), "mag");
    EXPECT_EQ(back.pixels, picture.rgb().pixels);
  }
}

// Every refusal is one line and status 2, before anything is written: the
// earlier file of the output's name stays as it was.
TEST_F(PxvSharedPalette, Refusals) {
  const std::string in = jpeg("in.jpg", make_test_card(32, 24));
  const IndexedPicture off = some_picture(8, 8, 16, false);
  const std::string damaged = gif_of(off).substr(0, 20);
  const std::string rgb_png = dir.file("rgb.png");
  ASSERT_TRUE(write_png_with_imagemagick(rgb_png, make_test_card(32, 24), false));
  ASSERT_EQ(png_plte(read_file(rgb_png)), Palette{});
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string last_line;  // ends the error stream
    int lines = 2;          // with the banner's
  } cases[] = {
      {"off the 4-bit levels", {"-M", "-c", put("off.gif", gif_of(off))},
       "is off the PC-9801's 4-bit levels (each gun 0x00, 0x11, ... 0xFF, or 0x00, 0x10, ... 0xF0) "
       "that a 16-colour file needs; -q 17 to 256 takes it for a 256-colour file\n"},
      {"missing", {"-M", "-c", dir.file("none.gif")},
       ": can't open palette file " + dir.file("none.gif") + "\n"},
      {"no palette format", {"-M", "-c", put("pal.ppm", pnm_bytes(off.rgb()))},
       ": a palette comes from a MAG, GIF or PNG file; this is none\n"},
      {"PNG without PLTE", {"-M", "-c", rgb_png}, ": the PNG file holds no palette\n"},
      {"damaged", {"-M", "-c", put("cut.gif", damaged)},
       "Premature EOF in GIF file\n" + pxv_path() + ": -c " + dir.file("cut.gif") +
           ": the palette file is damaged\n", 3},
      {"damaged MAG", {"-M", "-c", put("cut.mag", mag_of(off, 16).substr(0, 40))},
       pxv_path() + ": -c " + dir.file("cut.mag") + ": the palette file is damaged\n", 3},
      {"another output", {"-G", "-c", dir.file("off.gif")},
       ": -c gives MAG output (-M) and the 16色 screen (-A) their palette; GIF (-G) takes none\n",
       3},  // and the name's warning
  };
  const std::string out = put("out.mag", "earlier");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {in, out});
    const RunResult r = pxv(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.ends_with(c.last_line)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(out), "earlier");
  }
  // The same palette serves a 256-colour file.
  convert({"-M", "-q", "256", "-c", dir.file("off.gif")}, in, "free.mag");
}
