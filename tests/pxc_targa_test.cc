// Targa input end to end: pxc on files of independent coders, of pxv's own
// Targa writer and of small hand-made files; row order and run-length
// packets against their plain forms; every way a Targa file is refused.
#include <gtest/gtest.h>

#include "tests/support/targa_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::string messages(const RunResult& r) {
  EXPECT_TRUE(r.err.starts_with("PXC ")) << r.err;
  return r.err.substr(r.err.find('\n') + 1);
}

class PxcTarga : public testing::Test {
 protected:
  RunResult pxc(std::vector<std::string> args) {
    args.insert(args.begin(), pxc_path());
    return run_program(args);
  }
  RunResult pxc_on(const std::string& bytes, std::vector<std::string> options = {}) {
    EXPECT_TRUE(write_file(dir.file("in.tga"), bytes));
    options.push_back(dir.file("in.tga"));
    options.push_back(dir.file("out.jpg"));
    return pxc(options);
  }
  std::string jpeg_of(const TargaFixture& t) {
    RunResult r = pxc_on(targa_bytes(t), {"-Q", "90"});
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir.file("out.jpg"));
  }
  // Files that pxc -T refuses, each with its message.
  struct Refused {
    const char* what;
    std::string bytes;
    std::string message;
  };
  void expect_refused(const std::vector<Refused>& cases) {
    for (const Refused& c : cases) {
      RunResult r = pxc_on(c.bytes, {"-T"});
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(messages(r), c.message) << c.what;
    }
  }
  TempDir dir;
};

// A sound 4 x 2 file, and the same changed by change.
TargaFixture sound_targa() {
  return {.width = 4, .height = 2, .pixels = std::string(24, '\x40')};
}
std::string changed_targa(void (*change)(TargaFixture&)) {
  TargaFixture t = sound_targa();
  change(t);
  return targa_bytes(t);
}
const char invalid[] = "Invalid or unsupported Targa file\n";

// pxc's JPEG holds source: it decodes to what libjpeg makes of the same
// pixels at the same quality, and stays within bound of them on average.
void expect_jpeg_of(const std::string& jpeg, const Image& source, double bound,
                    const std::string& what) {
  const Image decoded = decode_independently(jpeg, source.components == 1);
  ASSERT_EQ(decoded.width, source.width) << what;
  EXPECT_EQ(max_difference(decoded, reference_jpeg_pixels(source, 90)), 0) << what;
  EXPECT_LT(mean_difference(decoded, source), bound) << what;
}

std::string bgr_bytes(const Image& image) {
  std::string out;
  for (size_t i = 0; i < image.pixels.size(); i += 3)
    out += {static_cast<char>(image.pixels[i + 2]), static_cast<char>(image.pixels[i + 1]),
            static_cast<char>(image.pixels[i])};
  return out;
}

std::string flipped_rows(const std::string& bytes, int row_bytes) {
  std::string out;
  for (size_t at = bytes.size(); at > 0; at -= row_bytes) out += bytes.substr(at - row_bytes, row_bytes);
  return out;
}

std::string progress(int height, int marks) {
  return "\nTARGA ==> JPEG\n\x1b[s\n" + std::string(height / 16, 'o') + "\x1b[u\n" +
         std::string(marks, 'O');
}

}  // namespace

// Files of other coders, against the pixels netpbm finds in them.
TEST_F(PxcTarga, FilesOfOtherCoders) {
  const std::string ppm = dir.file("card.ppm");
  const std::string pgm = dir.file("card.pgm");
  ASSERT_TRUE(write_pnm(ppm, make_test_card(150, 100)));
  ASSERT_TRUE(write_pnm(pgm, make_test_card(150, 100, 1)));
  struct Coder {
    const char* name;
    std::string command;  // writes x.tga
    bool gray;
  } coders[] = {
      // netpbm stores rows bottom first; it names the file in the
      // identification field only when it has a name, so give it one.
      {"netpbm run-length", "ppmtotga -rgb " + ppm + " > x.tga", false},
      {"netpbm plain", "ppmtotga -rgb -norle " + ppm + " > x.tga", false},
      {"netpbm colour-mapped", "pnmquant 200 " + ppm + " 2>/dev/null | ppmtotga -cmap > x.tga", false},
      {"netpbm gray", "ppmtotga -mono " + pgm + " > x.tga", true},
      {"ImageMagick top-down", "convert " + ppm + " -orient TopLeft x.tga", false},
      {"ImageMagick run-length", "convert " + ppm + " -orient TopLeft -compress RLE x.tga", false},
  };
  for (const Coder& c : coders) {
    const RunResult made = run_program({"/bin/sh", "-c", "cd " + dir.path() + " && " + c.command});
    ASSERT_EQ(made.status, 0) << c.name << made.err;
    RunResult r = pxc({"-T", "-Q", "90", dir.file("x.tga"), dir.file("x.jpg")});
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(messages(r), "");
    EXPECT_EQ(r.out, progress(100, c.gray ? 13 : 7)) << c.name;
    const std::string theirs = dir.file(c.gray ? "theirs.pgm" : "theirs.ppm");
    ASSERT_EQ(run_program({"/bin/sh", "-c",
                           "tgatoppm " + dir.file("x.tga") + (c.gray ? " | ppmtopgm" : "") +
                               " > " + theirs + " 2>/dev/null"})
                  .status,
              0);
    expect_jpeg_of(dir.file("x.jpg"), read_pnm(theirs), 8.0, c.name);
    EXPECT_EQ(summarize_jpeg(read_file(dir.file("x.jpg"))).components, c.gray ? 1 : 3);
  }
}

// The three kinds pxv's Targa writer makes: true colour, gray (-g) and
// colour-mapped (-q).
TEST_F(PxcTarga, FilesOfTheViewer) {
  const std::string photo = dir.file("photo.jpg");
  ASSERT_TRUE(write_jpeg(photo, make_test_card(120, 80)));
  for (const auto& options : std::vector<std::vector<std::string>>{{}, {"-g"}, {"-q", "64"}}) {
    std::vector<std::string> args = {pxv_path(), "-T"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(photo);
    args.push_back(dir.file("v.tga"));
    const RunResult written = run_program(args);
    ASSERT_EQ(written.status, 0) << written.err;
    const bool gray = !options.empty() && options[0] == "-g";
    RunResult r = pxc({"-Q", "90", dir.file("v.tga"), dir.file("v.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string theirs = dir.file(gray ? "theirs.pgm" : "theirs.ppm");
    ASSERT_EQ(run_program({"/bin/sh", "-c",
                           "tgatoppm " + dir.file("v.tga") + (gray ? " | ppmtopgm" : "") + " > " +
                               theirs + " 2>/dev/null"})
                  .status,
              0);
    // Dithered colours are hard on JPEG, so their bound is loose.
    expect_jpeg_of(dir.file("v.jpg"), read_pnm(theirs), options.size() == 2 ? 30.0 : 8.0,
                   options.empty() ? "rgb" : options[0]);
    EXPECT_EQ(summarize_jpeg(read_file(dir.file("v.jpg"))).components, gray ? 1 : 3);
  }
}

TEST_F(PxcTarga, RowOrderAndPacketsDoNotChangeTheJpeg) {
  const Image card = make_test_card(90, 70);
  const std::string bgr = bgr_bytes(card);
  TargaFixture top{.width = 90, .height = 70, .pixels = bgr};
  const std::string expected = jpeg_of(top);
  expect_jpeg_of(dir.file("out.jpg"), card, 8.0, "top-down");

  TargaFixture bottom = top;
  bottom.descriptor = 0x00;
  bottom.pixels = flipped_rows(bgr, 90 * 3);
  EXPECT_EQ(jpeg_of(bottom), expected);

  TargaFixture rle = top;
  rle.image_type = 10;
  rle.pixels = targa_packets(bgr, 3);
  EXPECT_EQ(jpeg_of(rle), expected);

  rle.descriptor = 0x00;
  rle.pixels = targa_packets(flipped_rows(bgr, 90 * 3), 3);
  EXPECT_EQ(jpeg_of(rle), expected);

  // 32 bits with an attribute byte: the same picture.
  TargaFixture wide = top;
  wide.pixel_bits = 32;
  wide.pixels.clear();
  for (size_t i = 0; i < bgr.size(); i += 3) wide.pixels += bgr.substr(i, 3) + "\x7f";
  EXPECT_EQ(jpeg_of(wide), expected);
}

TEST_F(PxcTarga, GrayscaleGivesAOneComponentJpeg) {
  const Image card = make_test_card(64, 48, 1);
  TargaFixture t{.image_type = 3, .width = 64, .height = 48, .pixel_bits = 8,
                 .pixels = std::string(card.pixels.begin(), card.pixels.end())};
  const std::string plain = jpeg_of(t);
  EXPECT_EQ(summarize_jpeg(plain).components, 1);
  expect_jpeg_of(dir.file("out.jpg"), card, 3.0, "type 3");
  t.image_type = 11;
  t.pixels = targa_packets(t.pixels, 1);
  EXPECT_EQ(jpeg_of(t), plain);
}

// An identification field makes the first byte not 0: only -T reads it.
TEST_F(PxcTarga, IdentificationField) {
  TargaFixture t{.id = "made by hand", .width = 16, .height = 16,
                 .pixels = bgr_bytes(make_test_card(16, 16))};
  RunResult r = pxc_on(targa_bytes(t));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(r), "Unrecognized input file format--did you forget -T ?\n");
  r = pxc_on(targa_bytes(t), {"-T"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string with_id = read_file(dir.file("out.jpg"));
  t.id.clear();
  EXPECT_EQ(pxc_on(targa_bytes(t), {"-T"}).status, 0);
  EXPECT_EQ(read_file(dir.file("out.jpg")), with_id);
}

// A file that ends before its last pixel is no picture: every kind ends
// at the first byte it misses, after the rows it holds whole have gone
// through (the bar shows the MCU rows compressed before).
TEST_F(PxcTarga, CutFilesEndAtTheFirstMissingByte) {
  const Image card = make_test_card(16, 48);
  const std::string bgr = bgr_bytes(card);
  const std::string cut = "Premature EOF in Targa file\n";
  std::string gray, mapped, rgb16, bgra;
  for (size_t i = 0; i < bgr.size(); i += 3) {
    gray += bgr[i];
    mapped += static_cast<char>(bgr[i] & 0x0F);
    rgb16 += bgr.substr(i, 2);
    bgra += bgr.substr(i, 3) + "\xff";
  }
  const TargaFixture colour{.width = 16, .height = 48, .pixels = bgr};
  TargaFixture map_kind{.map_type = 1, .image_type = 1, .map_length = 16, .map_entry_bits = 24,
                        .width = 16, .height = 48, .pixel_bits = 8, .map = std::string(48, '\x30'),
                        .pixels = mapped};
  struct Case {
    const char* what;
    TargaFixture targa;
    size_t keep;      // pixel bytes kept
    std::string out;  // what the bar shows
  } cases[] = {
      {"24 bits, two bands and a half", colour, 16 * 40 * 3, progress(48, 1)},
      {"24 bits, all but the last byte", colour, bgr.size() - 1, progress(48, 1)},
      {"bottom-up", {.width = 16, .height = 48, .descriptor = 0x00, .pixels = bgr}, 100,
       progress(48, 0)},
      {"gray", {.image_type = 3, .width = 16, .height = 48, .pixel_bits = 8, .pixels = gray},
       16 * 40, progress(48, 4)},  // MCU rows of 8
      {"colour-mapped", map_kind, 16 * 40, progress(48, 1)},
      {"16 bits", {.width = 16, .height = 48, .pixel_bits = 16, .pixels = rgb16}, 16 * 40 * 2,
       progress(48, 1)},
      {"32 bits", {.width = 16, .height = 48, .pixel_bits = 32, .pixels = bgra}, 16 * 40 * 4,
       progress(48, 1)},
      {"run-length, inside a literal packet",
       {.image_type = 10, .width = 16, .height = 48, .pixels = targa_packets(bgr, 3)}, 500,
       progress(48, 0)},
      {"run-length, after a repeat packet's header",
       {.image_type = 10, .width = 16, .height = 48, .pixels = "\xff"}, 1, progress(48, 0)},
      {"header only", {.width = 16, .height = 48}, 0, progress(48, 0)},
  };
  for (const Case& c : cases) {
    TargaFixture t = c.targa;
    t.pixels.resize(c.keep);
    RunResult r = pxc_on(targa_bytes(t), {"-T"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(messages(r), cut) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

// A large bottom-up picture from a regular file has its rows read and
// unpacked ahead on a thread of its own: the run says, fails and writes
// exactly what it does row by row, wherever the file ends or goes wrong.
TEST_F(PxcTarga, RowsMadeAheadSayWhatRowsMadeInTurnSay) {
  const Image card = make_test_card(1024, 640);
  const std::string stored = flipped_rows(bgr_bytes(card), 1024 * 3);
  const std::string packed = targa_bytes({.image_type = 10, .width = 1024, .height = 640,
                                          .descriptor = 0x00, .pixels = targa_packets(stored, 3)});
  const std::string plain = targa_bytes({.image_type = 2, .width = 1024, .height = 640,
                                         .descriptor = 0x00, .pixels = stored});
  auto changed = [](std::string bytes, size_t at) {
    for (size_t i = at; i < at + 20; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x81);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"run-length", packed, 0},
      {"run-length, cut two thirds in", packed.substr(0, packed.size() * 2 / 3), 1},
      {"run-length, packets changed", changed(packed, packed.size() / 2), -1},
      {"plain", plain, 0},
      {"plain, cut two thirds in", plain.substr(0, plain.size() * 2 / 3), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(dir.file("in.tga"), c.bytes));
    const RunsByThreads runs =
        run_with_one_and_many_threads({pxc_path(), dir.file("in.tga"), dir.file("out.jpg")},
                                      dir.file("out.jpg"));
    if (c.status >= 0) {
      EXPECT_EQ(runs.one.status, c.status);
    }
    expect_same_runs(runs);
  }
}

TEST_F(PxcTarga, RefusedHeaders) {
  const auto with = changed_targa;
  expect_refused({
      {"empty", "", "Unexpected end of file\n"},
      {"17 header bytes", targa_bytes(sound_targa()).substr(0, 17), "Unexpected end of file\n"},
      {"map type 2", with([](TargaFixture& t) { t.map_type = 2; }), invalid},
      {"pixel size 0", with([](TargaFixture& t) { t.pixel_bits = 0; }), invalid},
      {"pixel size 12", with([](TargaFixture& t) { t.pixel_bits = 12; }), invalid},
      {"pixel size 40", with([](TargaFixture& t) { t.pixel_bits = 40; }), invalid},
      {"interleaving bit 6", with([](TargaFixture& t) { t.descriptor = 0x60; }), invalid},
      {"interleaving bit 7", with([](TargaFixture& t) { t.descriptor = 0x80; }), invalid},
      {"type 0", with([](TargaFixture& t) { t.image_type = 0; }), invalid},
      {"type 4", with([](TargaFixture& t) { t.image_type = 4; }), invalid},
      {"type 12", with([](TargaFixture& t) { t.image_type = 12; }), invalid},
      {"type 2 with 8 bits", with([](TargaFixture& t) { t.pixel_bits = 8; }), invalid},
      {"type 3 with 24 bits", with([](TargaFixture& t) { t.image_type = 3; }), invalid},
      {"type 1 with 24 bits", with([](TargaFixture& t) {
         t.image_type = 1;
         t.map_type = 1;
       }),
       invalid},
      {"type 1 without map type", with([](TargaFixture& t) {
         t.image_type = 1;
         t.pixel_bits = 8;
         t.map_length = 1;
         t.map_entry_bits = 24;
         t.map = "abc";
       }),
       invalid},
  });
}

TEST_F(PxcTarga, RefusedMapsAndData) {
  const auto with = changed_targa;
  expect_refused({
      {"map type 1 with no entries", with([](TargaFixture& t) {
         t.image_type = 1;
         t.map_type = 1;
         t.pixel_bits = 8;
       }),
       invalid},
      {"257 map entries", with([](TargaFixture& t) {
         t.image_type = 1;
         t.map_type = 1;
         t.pixel_bits = 8;
         t.map_length = 257;
         t.map_entry_bits = 24;
         t.map = std::string(257 * 3, '\0');
       }),
       "Colormap too large\n"},
      {"first map index 1", with([](TargaFixture& t) {
         t.image_type = 1;
         t.map_type = 1;
         t.pixel_bits = 8;
         t.first_index = 1;
         t.map_length = 4;
         t.map_entry_bits = 24;
         t.map = std::string(12, '\0');
       }),
       "Colormap too large\n"},
      {"16-bit map", with([](TargaFixture& t) {
         t.image_type = 1;
         t.map_type = 1;
         t.pixel_bits = 8;
         t.map_length = 4;
         t.map_entry_bits = 16;
         t.map = std::string(8, '\0');
       }),
       "Unsupported Targa colormap format\n"},
      {"ends in the identification field",
       targa_bytes(sound_targa()).substr(0, 18).replace(0, 1, "\x09") + "abc",
       "Premature EOF in Targa file\n"},
      {"ends in the map", with([](TargaFixture& t) {
         t.image_type = 1;
         t.map_type = 1;
         t.pixel_bits = 8;
         t.map_length = 4;
         t.map_entry_bits = 24;
         t.map = std::string(11, '\0');
         t.pixels.clear();
       }),
       "Premature EOF in Targa file\n"},
      {"run-length data end at a packet header", with([](TargaFixture& t) {
         t.image_type = 10;
         t.pixels = "\x83\x01\x02\x03\x01\x04\x05\x06\x07\x08\x09";  // 6 of 8 pixels
       }),
       "Premature EOF in Targa file\n"},
      {"bottom-up run-length data end early", with([](TargaFixture& t) {
         t.image_type = 10;
         t.descriptor = 0x00;
         t.pixels = "\x86\x01\x02\x03";  // 7 of 8 pixels
       }),
       "Premature EOF in Targa file\n"},
  });
}

// A bottom-up file from a pipe is read whole into a store from the run's
// memory: a file that asks for more than the run may have ends with the
// library's message, however much memory the machine has. From a regular
// file no store is needed; a header alone is then a file cut short.
TEST_F(PxcTarga, BottomUpStoreOutOfMemory) {
  const TargaFixture huge{.width = 65500, .height = 65500, .descriptor = 0x00};
  RunResult piped = run_program({pxc_path(), "/dev/stdin", dir.file("huge.jpg")}, targa_bytes(huge));
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(messages(piped), "Insufficient memory (case 4)\n");
  RunResult r = pxc_on(targa_bytes(huge));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(r), "Premature EOF in Targa file\n");
}
