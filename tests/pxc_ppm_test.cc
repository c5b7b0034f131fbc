// PPM/PGM input end to end: files made by netpbm in the four formats and at
// several maxvals, compressed and decoded independently; the exact sample
// mapping on flat fields; header and data rules; broken files.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/test_support.h"

namespace {

const char banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";

// netpbm as a black box: a tool that reads standard input.
std::string netpbm(const std::vector<std::string>& command, const std::string& input) {
  RunResult r = run_program(command, input);
  EXPECT_EQ(r.status, 0) << command[0] << ": " << r.err;
  return r.out;
}

// The same file with comments between every two header fields and right
// after the last digit of the maxval. netpbm writes none itself.
std::string with_comments(const std::string& pnm) {
  size_t p = 2;
  std::vector<std::string> fields;
  while (fields.size() < 3) {
    while (std::isspace(static_cast<unsigned char>(pnm[p]))) ++p;
    size_t start = p;
    while (std::isdigit(static_cast<unsigned char>(pnm[p]))) ++p;
    fields.push_back(pnm.substr(start, p - start));
  }
  return pnm.substr(0, 2) + "\n# made by netpbm\n" + fields[0] + " \t# width\n\n" + fields[1] +
         "\n#\n" + fields[2] + "# maxval\n" + pnm.substr(p + 1);
}

class PxcPpm : public testing::Test {
 protected:
  RunResult pxc(std::vector<std::string> args) {
    args.insert(args.begin(), pxc_path());
    return run_program(args);
  }
  // Compresses bytes as a PPM file at quality 100; the decoded image.
  Image round_trip(const std::string& bytes, bool gray, RunResult* run = nullptr) {
    EXPECT_TRUE(write_file(dir.file("in.pnm"), bytes));
    RunResult r = pxc({"-Q", "100", dir.file("in.pnm"), dir.file("out.jpg")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, banner);
    if (run) *run = r;
    EXPECT_EQ(summarize_jpeg(read_file(dir.file("out.jpg"))).components, gray ? 1 : 3);
    return decode_independently(dir.file("out.jpg"), gray);
  }
  TempDir dir;
};

}  // namespace

TEST_F(PxcPpm, NetpbmFilesInEveryFormat) {
  const int width = 203, height = 77;  // partial MCUs both ways
  std::string colour_file = dir.file("card.ppm");
  ASSERT_TRUE(write_pnm(colour_file, make_test_card(width, height)));
  const std::string p6 = netpbm({"/usr/bin/pamtopnm"}, read_file(colour_file));
  const std::string p5 = netpbm({"/usr/bin/ppmtopgm"}, p6);

  struct Case {
    const char* name;
    const std::string& source;
    std::vector<std::string> depth;  // pamdepth's arguments, or none
    bool plain;                      // through pnmtoplainpnm
    double min_psnr;
  } cases[] = {
      {"P6", p6, {}, false, 27},
      {"P5", p5, {}, false, 50},
      {"P3", p6, {}, true, 27},
      {"P2", p5, {}, true, 50},
      {"P6 maxval 15", p6, {"15"}, false, 27},
      {"P3 maxval 15", p6, {"15"}, true, 27},
      {"P2 maxval 15", p5, {"15"}, true, 50},
      {"P6 maxval 1023", p6, {"1023"}, false, 27},
      {"P5 maxval 1023", p5, {"1023"}, false, 50},
      {"P3 maxval 1023", p6, {"1023"}, true, 27},
      {"P5 maxval 65535", p5, {"65535"}, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = c.source;
    if (!c.depth.empty()) {
      std::vector<std::string> command = {"/usr/bin/pamdepth"};
      command.insert(command.end(), c.depth.begin(), c.depth.end());
      file = netpbm(command, file);
    }
    // What netpbm itself makes of the samples at maxval 255.
    const Image expected = parse_pnm(netpbm({"/usr/bin/pamdepth", "255"}, file));
    ASSERT_EQ(expected.width, width);
    if (c.plain) file = netpbm({"/usr/bin/pnmtoplainpnm"}, file);
    const bool gray = &c.source == &p5;
    RunResult run;
    const Image back = round_trip(with_comments(file), gray, &run);
    // Colour loses most to the halved chroma resolution, so the same
    // samples compressed through the library directly are the yardstick.
    ASSERT_TRUE(write_jpeg(dir.file("ref.jpg"), expected, {.quality = 100}));
    const Image reference = decode_independently(dir.file("ref.jpg"), gray);
    EXPECT_GE(psnr(back, reference), 50);
    EXPECT_GE(psnr(back, expected), c.min_psnr);
    EXPECT_EQ(run.out, "\nPPM ==> JPEG\n\x1b[s\noooo\x1b[u\n" +
                           std::string(gray ? 10 : 5, 'O'));
  }
}

TEST_F(PxcPpm, SamplesMapExactlyOnFlatFields) {
  // Three 8x8 fields per file; flat blocks at quality 100 decode exactly.
  struct Case {
    const char* name;
    std::string header;
    std::vector<int> values;  // one per field, as the file holds them
    std::vector<int> expected;
  } cases[] = {
      {"maxval 15", "P2 24 8 15\n", {15, 8, 7}, {255, 136, 119}},
      {"above maxval", "P2 24 8 15\n", {16, 40, 0}, {255, 255, 0}},
      {"text above 255", "P2 24 8 255\n", {300, 256, 200}, {255, 255, 200}},
      {"raw maxval 255", "P5 24 8 255\n", {0, 255, 77}, {0, 255, 77}},
      {"raw above maxval", "P5 24 8 100\n", {200, 101, 100}, {255, 255, 255}},
      {"raw maxval 1023", "P5 24 8 1023\n", {1023, 512, 4000}, {255, 128, 255}},
      {"raw maxval 65535", "P5 24 8 65535\n", {65535, 32768, 0}, {255, 128, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool text = c.header[1] == '2';
    const bool wide = c.header.find(" 1023") != std::string::npos ||
                      c.header.find(" 65535") != std::string::npos;
    std::string file = c.header;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 24; ++x) {
        const int v = c.values[x / 8];
        if (text) {
          file += std::to_string(v) + (x == 23 ? "\n" : " ");
        } else {
          if (wide) file.push_back(static_cast<char>(v >> 8));
          file.push_back(static_cast<char>(v));
        }
      }
    const Image back = round_trip(file, true);
    ASSERT_EQ(back.width, 24);
    for (int x = 0; x < 24; ++x)
      for (int y = 0; y < 8; ++y) ASSERT_EQ(back.at(x, y)[0], c.expected[x / 8]) << x << "," << y;
  }
}

TEST_F(PxcPpm, RawDataStartsAfterTheCharacterEndingMaxval) {
  // The carriage return ends the number; the line feed is the first sample.
  const Image back = round_trip("P5\n8 8\n255\r\n" + std::string(63, '\x0a'), true);
  ASSERT_EQ(back.width, 8);
  for (uint8_t v : back.pixels) ASSERT_EQ(v, 10);
}

// A raw file that ends before its last sample is no picture: it ends at
// the first missing byte, one or two bytes a sample, gray or colour, after
// the rows it holds whole (the bar shows the MCU rows compressed before).
TEST_F(PxcPpm, CutRawFilesAreRefused) {
  struct Case {
    const char* header;
    size_t bytes;     // of data kept
    std::string bar;  // what standard output shows
  } cases[] = {
      {"P6 16 48 255\n", 16 * 40 * 3, "ooo\x1b[u\nO"},
      {"P6 16 48 255\n", 16 * 48 * 3 - 1, "ooo\x1b[u\nO"},
      {"P5 16 48 255\n", 16 * 40, "ooo\x1b[u\nOOOO"},  // MCU rows of 8
      {"P6 16 48 15\n", 16 * 20 * 3, "ooo\x1b[u\n"},
      {"P6 16 48 1023\n", 16 * 48 * 6 - 1, "ooo\x1b[u\nO"},
      {"P5 16 48 300\n", 1, "ooo\x1b[u\n"},
      {"P6 16 48 255\n", 0, "ooo\x1b[u\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + std::to_string(c.bytes));
    ASSERT_TRUE(write_file(dir.file("cut.pnm"), c.header + std::string(c.bytes, '\x40')));
    RunResult r = pxc({dir.file("cut.pnm"), dir.file("cut.jpg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner + std::string("Premature EOF in PPM file\n"));
    EXPECT_EQ(r.out, "\nPPM ==> JPEG\n\x1b[s\n" + c.bar);
  }
}

TEST_F(PxcPpm, BrokenFiles) {
  const std::string plain_pbm = netpbm({"/usr/bin/pnmtoplainpnm"},
                                       netpbm({"/usr/bin/pbmmake", "-g", "8", "4"}, ""));
  const std::string raw_pbm = netpbm({"/usr/bin/pbmmake", "-g", "8", "4"}, "");
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"P1", plain_pbm, "Not a PPM file"},
      {"P4", raw_pbm, "Bogus data in PPM file"},
      {"CR LF text", "P2\r\n2 2\r\n255\r\n1 2\r\n3 4\r\n", "Bogus data in PPM file"},
      {"CR LF later", "P3 1 1\r\n255\r\n1 2 \r\n3", "Bogus data in PPM file"},
      {"letter", "P7 1 1 255\n\x01", "Not a PPM file"},
      {"no letter", "P", "Premature EOF in PPM file"},
      {"zero width", "P5 0 1 255\n\x01", "Not a PPM file"},
      {"zero height", "P5 1 0 255\n\x01", "Not a PPM file"},
      {"zero maxval", "P5 1 1 0\n\x01", "Not a PPM file"},
      {"maxval too large", "P5 1 1 65536\n\x01\x01\x01", "Not a PPM file"},
      {"header cut", "P6 16 16", "Premature EOF in PPM file"},
      {"text cut", "P2 4 4 255 1 2 3 4 5", "Premature EOF in PPM file"},
      {"text bogus", "P2 2 1 255 1 x", "Bogus data in PPM file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(dir.file("b.pnm"), c.bytes));
    RunResult r = pxc({dir.file("b.pnm"), dir.file("b.jpg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner + c.message + "\n");
  }
  // A header number is not cut to 16 bits: 70000 is no 4464, and the
  // library refuses it, before the bar: a 32-bit height would print
  // millions of marks first.
  ASSERT_TRUE(write_file(dir.file("w.pnm"), "P5 1 70000 255\n" + std::string(70000, 'x')));
  RunResult wide = pxc({dir.file("w.pnm"), dir.file("w.jpg")});
  EXPECT_EQ(wide.status, 1);
  EXPECT_NE(wide.err.find("Maximum supported image dimension"), std::string::npos) << wide.err;
  EXPECT_EQ(wide.out, "");
}

TEST_F(PxcPpm, RawFilesGiveTheLibrarysOwnJpeg) {
  // Byte for byte what the library writes from the same pixels, so the
  // rows arrive unchanged and the planar colour conversion is exact.
  for (int components : {3, 1})
    for (int width : {203, 640, 33}) {
      const Image card = make_test_card(width, 45, components);
      ASSERT_TRUE(write_pnm(dir.file("c.pnm"), card));
      ASSERT_TRUE(write_jpeg(dir.file("ref.jpg"), card, {.quality = 90}));
      RunResult r = pxc({"-Q", "90", dir.file("c.pnm"), dir.file("c.jpg")});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(dir.file("c.jpg")), read_file(dir.file("ref.jpg")))
          << components << " " << width;
    }
}

TEST_F(PxcPpm, RowsAreReadOneMcuRowAhead) {
  // An MCU row (16 colour rows) is compressed, and its mark printed, only
  // once the next one has been read: a file that fails in the third band
  // shows one mark.
  std::string file = "P3 4 48 255\n";
  for (int i = 0; i < 4 * 40 * 3; ++i) file += "7 ";
  ASSERT_TRUE(write_file(dir.file("cut.ppm"), file));
  RunResult r = pxc({dir.file("cut.ppm"), dir.file("cut.jpg")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, banner + std::string("Premature EOF in PPM file\n"));
  EXPECT_EQ(r.out, "\nPPM ==> JPEG\n\x1b[s\nooo\x1b[u\nO");
}
