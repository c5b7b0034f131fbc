// PPM and Targa output end to end: headers byte for byte, and pixels that
// match the Q0 data of the same decoding, as written and as Pillow and
// ImageMagick read them back.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Each test encodes a generated card to JPEG, runs pxv once with -F for reference pixels, then
// again with -P or -T on the same input and options. The files must equal a header built here plus
// those pixels, so a fault in decoding that all the outputs share passes unnoticed.
class PxvPpmTarga : public PxvTest {
 protected:
  // Runs pxv with the options; returns its standard output (the progress).
  std::string progress_of(std::vector<std::string> args, const std::string& in,
                          const std::string& out) {
    args.push_back(in);
    args.push_back(dir.file(out));
    RunResult r = pxv(args);
    // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns a string. After a failed run the caller still goes on to compare.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // The FAL output's Q0 data for the same options.
  Image q0(std::vector<std::string> args, const std::string& in, int width, int height) {
    // Going in at the front keeps an option and its value, such as "-q", "16", side by side. The
    // vector is the helper's own copy, so the caller's options stay as they were.
    args.insert(args.begin(), "-F");
    convert(args, in, "q0.rgb");
    return q0_image(read_file(dir.file("q0.rgb")), width, height);
  }
  // An ASSERT failing here leaves only this helper; the test itself runs on. The pixel vectors are
  // compared inside EXPECT_TRUE so that a mismatch does not print whole pictures.
  void expect_independent_decoders_see(const std::string& file, const Image& expected) {
    const bool gray = expected.components == 1;
    for (const Image& image : {decode_with_pillow(file, gray), decode_independently(file, gray)}) {
      ASSERT_EQ(image.width, expected.width) << file;
      ASSERT_EQ(image.components, expected.components) << file;
      EXPECT_TRUE(image.pixels == expected.pixels) << file;
    }
  }
};

// Keeps the first byte of each triple, so the input must have three components. It does not check
// that the three are equal.
Image gray_of(const Image& q0) {
  Image gray{q0.width, q0.height, 1, {}};
  for (size_t i = 0; i < q0.pixels.size(); i += 3) gray.pixels.push_back(q0.pixels[i]);
  return gray;
}

// Targa stores blue first: a pixel 1, 2, 3 becomes the bytes 3, 2, 1.
std::string bgr_of(const Image& rgb) {
  std::string bytes;
  for (size_t i = 0; i < rgb.pixels.size(); i += 3)
    bytes += {static_cast<char>(rgb.pixels[i + 2]), static_cast<char>(rgb.pixels[i + 1]),
              static_cast<char>(rgb.pixels[i])};
  return bytes;
}

std::string bytes_of(const Image& img) { return std::string(img.pixels.begin(), img.pixels.end()); }

// Two-byte fields are little-endian: a width of 640 (0x0280) gives 0x80, 0x02. With colors 0 the
// map flag, map length and entry size are all 0; with 16 they are 1, 16 and 24. The final 0x20
// says that the rows run from the top down.
std::string targa_header(int type, int colors, int width, int height, int depth) {
  const char h[18] = {0, static_cast<char>(colors > 0), static_cast<char>(type), 0, 0,
                      static_cast<char>(colors), static_cast<char>(colors >> 8),
                      static_cast<char>(colors > 0 ? 24 : 0), 0, 0, 0, 0,
                      static_cast<char>(width), static_cast<char>(width >> 8),
                      static_cast<char>(height), static_cast<char>(height >> 8),
                      static_cast<char>(depth), 0x20};
  // The length is passed because the header starts with a zero byte, at which a plain C string
  // would end.
  return std::string(h, 18);
}

// One 'o' stands for each full 8 rows, so 400 rows give 50. The escapes save and restore the
// cursor, which makes the 'O' marks overprint the 'o' line.
std::string progress(const char* title, int height, int marks) {
  return std::string(title) + "\x1b[s\n" + std::string(height / 8, 'o') + "\x1b[u\n" +
         std::string(marks, 'O');
}

const char ppm_title[] = "\r\nJPEG ==> PPM\r\n";
const char targa_title[] = "\r\nJPEG ==> TARGA\r\n";

}  // namespace

TEST_F(PxvPpmTarga, TrueColourIsTheQ0Data) {
  const std::string in = jpeg("photo.jpg", make_test_card(640, 400));
  const Image rgb = q0({}, in, 640, 400);
  // Stops here if the reference has the wrong size, since the comparisons below all rest on it.
  ASSERT_EQ(rgb.width, 640);

  EXPECT_EQ(progress_of({"-P"}, in, "photo.ppm"), progress(ppm_title, 400, 50));
  EXPECT_EQ(read_file(dir.file("photo.ppm")), "P6\n640 400\n255\n" + bytes_of(rgb));
  expect_independent_decoders_see(dir.file("photo.ppm"), rgb);

  EXPECT_EQ(progress_of({"-T"}, in, "photo.tga"), progress(targa_title, 400, 50));
  const std::string tga = read_file(dir.file("photo.tga"));
  EXPECT_EQ(tga.substr(0, 18), targa_header(2, 0, 640, 400, 24));
  // Spelled out as literal bytes, 640 = 0x0280 and 400 = 0x0190, so that the check does not depend
  // on the shifts in targa_header.
  EXPECT_EQ(tga.substr(12, 4), "\x80\x02\x90\x01");
  EXPECT_EQ(tga.substr(18), bgr_of(rgb));
  expect_independent_decoders_see(dir.file("photo.tga"), rgb);
}

TEST_F(PxvPpmTarga, GrayscaleIsOneBytePerPixel) {
  const std::string gray = jpeg("gray.jpg", make_test_card(320, 200, 1));
  const std::string colour = jpeg("colour.jpg", make_test_card(320, 200));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string in;
  } cases[] = {{"gray JPEG", {}, gray}, {"-g", {"-g"}, colour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a fresh list for each format, leaving the case's own options free of an output letter
    // for q0.
    auto with = [&](const char* letter) {
      std::vector<std::string> args = c.options;
      args.insert(args.begin(), letter);
      return args;
    };
    const Image expected = gray_of(q0(c.options, c.in, 320, 200));
    ASSERT_EQ(expected.width, 320);

    EXPECT_EQ(progress_of(with("-P"), c.in, "g.pgm"), progress(ppm_title, 200, 25));
    EXPECT_EQ(read_file(dir.file("g.pgm")), "P5\n320 200\n255\n" + bytes_of(expected));
    expect_independent_decoders_see(dir.file("g.pgm"), expected);

    EXPECT_EQ(progress_of(with("-T"), c.in, "g.tga"), progress(targa_title, 200, 25));
    EXPECT_EQ(read_file(dir.file("g.tga")), targa_header(3, 0, 320, 200, 8) + bytes_of(expected));
    expect_independent_decoders_see(dir.file("g.tga"), expected);
  }
}

TEST_F(PxvPpmTarga, ColourMappedRgb) {
  const std::string in = jpeg("c.jpg", make_test_card(200, 120));
  const Image mapped = q0({"-q", "16"}, in, 200, 120);
  ASSERT_EQ(mapped.width, 200);

  // PPM expands the indexes, and its map_rows prints no marks.
  EXPECT_EQ(progress_of({"-P", "-q", "16"}, in, "m.ppm"), progress(ppm_title, 120, 0));
  EXPECT_EQ(read_file(dir.file("m.ppm")), "P6\n200 120\n255\n" + bytes_of(mapped));

  // Targa keeps them, with the map right after the header; marks appear.
  EXPECT_EQ(progress_of({"-T", "-q", "16"}, in, "m.tga"), progress(targa_title, 120, 15));
  const std::string tga = read_file(dir.file("m.tga"));
  // 18 + 48 + 24000 = 24066 bytes. It is an ASSERT because the offsets below count on this layout.
  ASSERT_EQ(tga.size(), 18u + 16 * 3 + 200 * 120);
  EXPECT_EQ(tga.substr(0, 18), targa_header(1, 16, 200, 120, 8));
  std::set<std::string> entries;
  for (int i = 0; i < 16; ++i) entries.insert(tga.substr(18 + 3 * i, 3));
  // All 16 map entries must differ, so none is padding or a repeat.
  EXPECT_EQ(entries.size(), 16u);
  std::string expanded;
  for (size_t at = 18 + 16 * 3; at < tga.size(); ++at) {
    // Without the cast a byte of 0x80 or more could turn negative where char is signed, and slip
    // past the ASSERT_LT.
    const int index = static_cast<uint8_t>(tga[at]);
    ASSERT_LT(index, 16);
    // Index 2 picks the three bytes at offset 24. Map entries are already in blue-first order,
    // hence the comparison with bgr_of.
    expanded += tga.substr(18 + 3 * index, 3);
  }
  EXPECT_EQ(expanded, bgr_of(mapped));
  expect_independent_decoders_see(dir.file("m.tga"), mapped);
}

TEST_F(PxvPpmTarga, ColourMappedGrayStaysGray) {
  const std::string in = jpeg("g.jpg", make_test_card(200, 120, 1));
  const Image mapped = gray_of(q0({"-q", "4"}, in, 200, 120));
  ASSERT_EQ(mapped.width, 200);
  const std::set<uint8_t> levels(mapped.pixels.begin(), mapped.pixels.end());
  EXPECT_LE(levels.size(), 4u);
  // The lower bound rules out a flat picture, which would match too easily.
  EXPECT_GE(levels.size(), 2u);

  EXPECT_EQ(progress_of({"-P", "-q", "4"}, in, "m.pgm"), progress(ppm_title, 120, 0));
  EXPECT_EQ(read_file(dir.file("m.pgm")), "P5\n200 120\n255\n" + bytes_of(mapped));

  // Gray values, not indexes, and the marks still appear.
  EXPECT_EQ(progress_of({"-T", "-q", "4"}, in, "m.tga"), progress(targa_title, 120, 15));
  EXPECT_EQ(read_file(dir.file("m.tga")), targa_header(3, 0, 200, 120, 8) + bytes_of(mapped));
}

TEST_F(PxvPpmTarga, SizesInTheHeaders) {
  // 65500 (0xFFDC) needs the top bit of the width field, and 1001 (0x03E9) fills both height
  // bytes. Rows 3 pixels wide take 9 bytes, so padding to an even or four-byte boundary would
  // show.
  const std::pair<int, int> shapes[] = {{1, 1}, {65500, 1}, {3, 1001}};
  for (const auto& [w, h] : shapes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string in = jpeg("s.jpg", make_test_card(w, h), {.quality = 50});
    const Image rgb = q0({}, in, w, h);
    ASSERT_EQ(rgb.width, w);
    convert({"-P"}, in, "s.ppm");
    EXPECT_EQ(read_file(dir.file("s.ppm")),
              "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + bytes_of(rgb));
    convert({"-T"}, in, "s.tga");
    EXPECT_EQ(read_file(dir.file("s.tga")), targa_header(2, 0, w, h, 24) + bgr_of(rgb));
  }
}

TEST_F(PxvPpmTarga, Failures) {
  // CMYK is refused when the output is opened; no file is left.
  const std::string cmyk =
      jpeg("cmyk.jpg", make_test_card(16, 16, 4), {.h_sampling = 1, .v_sampling = 1});
  const std::string in = jpeg("f.jpg", make_test_card(64, 64));
  struct Case {
    const char* option;
    const char* message;
  } cases[] = {{"-P", "\nPPM output must be grayscale or RGB\n"},
               {"-T", "\nTarga output must be grayscale or RGB\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    RunResult refused = pxv({c.option, cmyk, dir.file("k.out")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.ends_with(c.message)) << refused.err;
    // Empty standard output shows that the refusal comes before even the title is printed.
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(file_exists(dir.file("k.out")));

    // /dev/full can be opened but fails every write for lack of space, so this reaches the write
    // error and not the open error.
    RunResult full = pxv({c.option, in, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(full.err.ends_with("\nOutput file write error\n")) << full.err;
  }
}
