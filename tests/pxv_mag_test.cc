// MAG output end to end: the file read back with the project's MAG decoder
// (no decoder of the format is packaged independently), its header,
// palette levels and colour counts for each -q, the mapping with and
// without dithering against pxv -P's pixels, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "readers/mag_decoder.h"
#include "tests/support/mag_string_source.h"
#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct MagRead {
  std::string error;  // empty when the whole file was read
  MagPicture picture;
  std::vector<uint8_t> indexes;
  Image rgb;  // the indexes through the palette
};

MagRead read_mag(const std::string& path) {
  const std::string bytes = read_file(path);
  MagRead m;
  StringSource source(bytes);
  MagDecoder decoder(source, {[](void*, const char* message) { throw std::runtime_error(message); },
                              nullptr});
  try {
    decoder.open();
    m.picture = decoder.picture();
    const MagPicture& p = m.picture;
    m.indexes.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) decoder.read_row(m.indexes.data() + static_cast<size_t>(y) * p.width);
  } catch (const std::runtime_error& e) {
    m.error = e.what();
    return m;
  }
  m.rgb = Image{m.picture.width, m.picture.height, 3, {}};
  for (uint8_t i : m.indexes)
    m.rgb.pixels.insert(m.rgb.pixels.end(), m.picture.palette[i], m.picture.palette[i] + 3);
  return m;
}

// The 3x3 box means inside the border, what the eye sees of a dither.
Image box3(const Image& img) {
  Image out = img;
  for (int y = 1; y + 1 < img.height; ++y)
    for (int x = 1; x + 1 < img.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += img.at(x + dx, y + dy)[c];
        out.at(x, y)[c] = static_cast<uint8_t>((sum + 4) / 9);
      }
  return out;
}

std::set<uint8_t> used(const MagRead& m) { return {m.indexes.begin(), m.indexes.end()}; }

class PxvMag : public PxvTest {};

}  // namespace

TEST_F(PxvMag, SixteenColourPhoto) {
  const std::string in = jpeg("photo.jpg", make_test_card(640, 400));
  const RunResult r = pxv({"-M", in, dir.file("photo.mag")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\r\nJPEG ==> MAG\r\n\x1b[s\n" + std::string(50, 'o') + "\x1b[u\n" +
                       std::string(50, 'O'));
  const std::string bytes = read_file(dir.file("photo.mag"));
  EXPECT_EQ(bytes.substr(0, 12), "MAKI02  PC98");
  const MagRead m = read_mag(dir.file("photo.mag"));
  ASSERT_EQ(m.error, "");
  EXPECT_EQ(m.picture.machine, "PC98");
  EXPECT_EQ(m.picture.colors, 16);
  EXPECT_EQ(m.picture.screen_mode, 0);
  EXPECT_EQ(m.picture.width, 640);
  EXPECT_EQ(m.picture.height, 400);
  EXPECT_EQ(used(m).size(), 16u);
  std::set<std::vector<uint8_t>> different;
  for (int i = 0; i < 16; ++i) {
    different.insert({m.picture.palette[i], m.picture.palette[i] + 3});
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.picture.palette[i][c] % 17, 0) << i;
  }
  EXPECT_EQ(different.size(), 16u);
  // Against the library's one-pass 16 colours: far less noise, and closer
  // local means.
  const Image plain = read_pnm(convert({"-P"}, in, "photo.ppm"));
  const Image cube = read_pnm(convert({"-P", "-q", "16"}, in, "cube.ppm"));
  EXPECT_GT(psnr(m.rgb, plain), psnr(cube, plain) + 5);
  EXPECT_GT(psnr(box3(m.rgb), box3(plain)), psnr(box3(cube), box3(plain)));
  // Far smaller than the 4-bit pixels themselves.
  EXPECT_LT(bytes.size(), 640u * 400 / 2 / 2);
}

// -q picks the file's depth and bounds its colours; the levels are free in
// 256-colour files.
TEST_F(PxvMag, ColourCounts) {
  const std::string colour = jpeg("c.jpg", make_test_card(203, 97));
  const std::string gray = jpeg("g.jpg", make_test_card(100, 50, 1));
  struct Case {
    std::vector<std::string> options;
    std::string in;
    int file_colors;
    size_t most;  // colours used at most
    bool levels;  // every palette byte a multiple of 17
  } cases[] = {
      {{}, colour, 16, 16, true},
      {{"-q", "8"}, colour, 16, 8, true},
      {{"-q", "2"}, colour, 16, 2, true},
      {{"-q", "16", "-D"}, colour, 16, 16, true},
      {{"-q", "17"}, colour, 256, 17, false},
      {{"-q", "200"}, colour, 256, 200, false},
      {{"-q", "1000"}, colour, 256, 256, false},
      {{}, gray, 16, 16, true},
      {{"-g"}, colour, 16, 16, true},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    SCOPED_TRACE(what + (c.in == gray ? "gray" : "colour"));
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "-M");
    const MagRead m = read_mag(convert(args, c.in, "q.mag"));
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(m.picture.colors, c.file_colors);
    EXPECT_EQ(m.picture.screen_mode, c.file_colors == 256 ? 0x80 : 0);
    const std::set<uint8_t> u = used(m);
    EXPECT_LE(u.size(), c.most);
    EXPECT_GE(u.size(), std::min<size_t>(c.most, 12));  // a busy picture uses what it gets
    const bool gray_output = c.in == gray || c.options == std::vector<std::string>{"-g"};
    for (uint8_t i : u) {
      const uint8_t* p = m.picture.palette[i];
      if (c.levels) {
        EXPECT_TRUE(p[0] % 17 == 0 && p[1] % 17 == 0 && p[2] % 17 == 0) << int(i);
      }
      if (gray_output) {
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << int(i);
      }
    }
  }
}

// More than a MAG file can hold is one warning, and 256 colours.
TEST_F(PxvMag, MoreThan256ColoursAreWarnedOf) {
  const std::string in = jpeg("w.jpg", make_test_card(96, 64));
  const RunResult many = pxv({"-M", "-q", "300", in, dir.file("many.mag")});
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(many.err, "PXV 1.00  JPEG viewer and converter for the PC-9801\n"
                      "-q: a MAG file holds at most 256 colours; 256 are used\n");
  const RunResult most = pxv({"-M", "-q", "256", in, dir.file("most.mag")});
  EXPECT_EQ(most.err.find("256 are used"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("many.mag")), read_file(dir.file("most.mag")));
}

// Without dithering every pixel is the palette's nearest colour to the
// plain decode's; with it the 3x3 means come far closer than without.
TEST_F(PxvMag, MappingWithAndWithoutDither) {
  const std::string in = jpeg("m.jpg", make_test_card(160, 120));
  const Image plain = read_pnm(convert({"-P"}, in, "m.ppm"));
  const MagRead flat = read_mag(convert({"-M", "-D"}, in, "flat.mag"));
  ASSERT_EQ(flat.error, "");
  for (size_t i = 0; i < flat.indexes.size(); ++i) {
    const uint8_t* want = &plain.pixels[3 * i];
    const auto distance = [&](int k) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d += (want[c] - flat.picture.palette[k][c]) * (want[c] - flat.picture.palette[k][c]);
      return d;
    };
    int best = 0;
    for (int k = 1; k < 16; ++k)
      if (distance(k) < distance(best)) best = k;
    ASSERT_EQ(distance(flat.indexes[i]), distance(best)) << "pixel " << i;
  }
  const MagRead dithered = read_mag(convert({"-M"}, in, "dither.mag"));
  ASSERT_EQ(dithered.error, "");
  EXPECT_GT(psnr(box3(dithered.rgb), box3(plain)), psnr(box3(flat.rgb), box3(plain)) + 1.0);
}

// Flat-colour artwork, eight colours on 4-bit levels, through a JPEG of
// quality 92: its flat areas (4 pixels or more from an edge) come out as
// the art's own colours, whatever the chroma sampling.
TEST_F(PxvMag, FlatColourArtworkKeepsItsColours) {
  const uint8_t colours[8][3] = {{238, 221, 204}, {34, 51, 136}, {204, 34, 34}, {34, 136, 68},
                                 {255, 204, 0},   {0, 0, 0},     {255, 255, 255}, {136, 68, 170}};
  Image art{320, 200, 3, {}};
  for (int y = 0; y < art.height; ++y)
    for (int x = 0; x < art.width; ++x) {
      int k = 0;
      for (int i = 1; i < 8; ++i)
        if (x >= i * 38 && x < i * 38 + 30 && y >= 20 + (i % 3) * 10 && y < 120 + (i % 2) * 30) k = i;
      const int dx = x - 240, dy = y - 160;
      if (dx * dx + dy * dy < 900) k = 7;
      art.pixels.insert(art.pixels.end(), colours[k], colours[k] + 3);
    }
  for (int sampling : {1, 2}) {
    SCOPED_TRACE(sampling);
    const std::string in =
        jpeg("art.jpg", art, {.quality = 92, .h_sampling = sampling, .v_sampling = sampling});
    const MagRead m = read_mag(convert({"-M"}, in, "art.mag"));
    ASSERT_EQ(m.error, "");
    size_t flat = 0, exact = 0;
    for (int y = 4; y + 4 < art.height; ++y)
      for (int x = 4; x + 4 < art.width; ++x) {
        const uint8_t* want = art.at(x, y);
        bool inside = true;
        for (int d = -4; d <= 4 && inside; ++d)
          inside = std::equal(want, want + 3, art.at(x + d, y)) && std::equal(want, want + 3, art.at(x, y + d));
        if (!inside) continue;
        ++flat;
        exact += std::equal(want, want + 3, m.rgb.at(x, y));
      }
    EXPECT_GT(flat, 40000u);
    EXPECT_GE(exact * 100, flat * 99) << exact << " of " << flat;
  }
}

// A gray picture's palette is gray and reaches the levels of its darkest
// and brightest pixels: no clipped shadows or highlights.
TEST_F(PxvMag, GrayPictureKeepsItsRange) {
  const std::string in = jpeg("g.jpg", make_test_card(320, 200, 1));
  const Image plain = read_pnm(convert({"-P"}, in, "g.pgm"));
  const auto [low, high] = std::minmax_element(plain.pixels.begin(), plain.pixels.end());
  const MagRead m = read_mag(convert({"-M"}, in, "g.mag"));
  ASSERT_EQ(m.error, "");
  int darkest = 255, brightest = 0;
  for (uint8_t i : used(m)) {
    const uint8_t* p = m.picture.palette[i];
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << int(i);
    darkest = std::min<int>(darkest, p[0]);
    brightest = std::max<int>(brightest, p[0]);
  }
  EXPECT_EQ(darkest, (*low + 8) / 17 * 17);
  EXPECT_EQ(brightest, (*high + 8) / 17 * 17);
}

TEST_F(PxvMag, OddShapesRoundTrip) {
  const std::pair<int, int> shapes[] = {{1, 1}, {9, 3}, {17, 40}, {700, 2}};
  for (const auto& [w, h] : shapes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string in = jpeg("s.jpg", make_test_card(w, h));
    for (const char* q : {"16", "256"}) {
      const MagRead m = read_mag(convert({"-M", "-q", q}, in, "s.mag"));
      ASSERT_EQ(m.error, "") << q;
      EXPECT_EQ(m.picture.width, w);
      EXPECT_EQ(m.picture.height, h);
      EXPECT_EQ(m.picture.x1, w - 1);
    }
  }
}

TEST_F(PxvMag, Failures) {
  const std::string cmyk =
      jpeg("cmyk.jpg", make_test_card(16, 16, 4), {.h_sampling = 1, .v_sampling = 1});
  RunResult refused = pxv({"-M", cmyk, dir.file("k.mag")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with("\nMAG output must be grayscale or RGB\n")) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(file_exists(dir.file("k.mag")));  // a failed run leaves no file

  const std::string in = jpeg("f.jpg", make_test_card(64, 64));
  RunResult one = pxv({"-M", "-q", "1", in, dir.file("one.mag")});
  EXPECT_EQ(one.status, 1);
  EXPECT_TRUE(one.err.ends_with("\nCannot quantize to fewer than 2 colors\n")) << one.err;
  EXPECT_FALSE(file_exists(dir.file("one.mag")));

  RunResult full = pxv({"-M", in, "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.err.ends_with("\nOutput file write error\n")) << full.err;
}
