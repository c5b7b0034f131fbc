// The encoder's command line as a user meets it: banner, usage, operands,
// option errors, file errors, input selection, quality, -I, -o and the
// progress bar, with their exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/test_support.h"

namespace {

const char banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";

// Compared character for character, tabs included. It is not a full list of what pxc accepts: -d,
// -I and -a are used below but do not appear here.
const char usage_tail[] =
    "[-Q quality 0..100] [-T] [-F] [-i] [-o] [-X size] [-Y size] inputfile outputfile\n"
    "    '-Q'\t\t\tQuality factor.\n"
    "    '-T'\t\t\tInput file is Targa format.\n"
    "    '-F'\t\t\tInput file is FAL format.\n"
    "    '-i'\t\t\tInput file is IPR format.\n"
    "    '-o'\t\t\tEnable entropy parm optimization.\n"
    "    '-X'\t\t\tX size.\n"
    "    '-Y'\t\t\tY size.\n"
    "    '-?'\t\t\tHelp.\n";

// Expected when a scaled table entry passes 255, the most an 8-bit table can hold.
const char caution[] = "Caution: quantization tables are too coarse for baseline JPEG\n";

// The path is the one the program was started with, because pxc prints its own name in the usage
// line and in its error messages.
std::string usage_text() { return "usage: " + pxc_path() + " " + usage_tail; }

// Expected standard output of a run. ESC[s saves the cursor at the end of the title and ESC[u
// returns there, so the newline after each leads to the same line and the 'O' marks overwrite the
// 'o' scale. The scale has one 'o' per full 16 rows: height 40 gives two, height 7 none. The
// caller passes marks separately because their number also depends on the components and on how
// far the run got.
std::string bar(const std::string& title, int height, int marks) {
  return title + "\x1b[s\n" + std::string(height / 16, 'o') + "\x1b[u\n" + std::string(marks, 'O');
}


// Tables K.1 and K.2 of the JPEG standard, natural order.
const int luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                           14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                           18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int chrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                             24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Computes the table expected for a quality, which must already be limited to 1..100, since 0
// would divide by zero. Quality 50 gives scale 100 and leaves the table unchanged; quality 100
// gives scale 0, and the clamp then makes each entry 1.
std::vector<int> scaled(const int* table, int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::vector<int> out;
  // Adding 50 rounds to the nearest whole number. The upper limit is 32767 rather than 255 because
  // pxc does not force baseline tables: at quality 1 the entry 121 becomes 6050.
  for (int i = 0; i < 64; ++i) out.push_back(std::clamp((table[i] * scale + 50) / 100, 1, 32767));
  return out;
}

class PxcCommandLine : public testing::Test {
 protected:
  // Both pictures are 64 x 40, so bar() draws two 'o's for them. If either write fails, the ASSERT
  // keeps the test body from running.
  void SetUp() override {
    colour = dir.file("card.ppm");
    gray = dir.file("card.pgm");
    ASSERT_TRUE(write_pnm(colour, make_test_card(64, 40)));
    ASSERT_TRUE(write_pnm(gray, make_test_card(64, 40, 1)));
  }
  // Takes the arguments by value so that the program path can be put in front without changing the
  // caller's list, which the loops below still use.
  RunResult pxc(std::vector<std::string> args) {
    args.insert(args.begin(), pxc_path());
    return run_program(args);
  }
  TempDir dir;
  std::string colour, gray;
};

}  // namespace

TEST_F(PxcCommandLine, NotTwoFileNames) {
  const std::string message = pxc_path() + ": must name one input and one output file\n";
  // These leave zero, one, three and three names. In the second, 50 is consumed as the value of
  // -Q.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-Q", "50", colour},
      {colour, dir.file("b.jpg"), dir.file("c.jpg")},
      {colour, "-o", dir.file("b.jpg")},  // options stop at the first name
  };
  for (const auto& args : cases) {
    RunResult r = pxc(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, banner + message + usage_text());
    EXPECT_EQ(r.out, "");
  }
  // Two of the cases name b.jpg, so one check after the loop covers both.
  EXPECT_FALSE(file_exists(dir.file("b.jpg")));
}

TEST_F(PxcCommandLine, OptionErrors) {
  const std::string program = pxc_path();
  struct Case {
    std::vector<std::string> args;
    // What stands between the banner and the usage text; empty for -?, which still exits with
    // status 2.
    std::string before_usage;
  } cases[] = {
      {{"-?"}, ""},
      {{"-Q", "x", colour, dir.file("o.jpg")}, program + ": -Q needs a number: the quality\n"},
      {{"-X", "", colour, dir.file("o.jpg")}, program + ": -X needs a number: the width\n"},
      {{"-Y", "-", colour, dir.file("o.jpg")}, program + ": -Y needs a number: the height\n"},
      {{"-z", colour, dir.file("o.jpg")}, program + ": illegal option -- z\n"},
      {{"-Q"}, program + ": option requires an argument -- Q\n"},
  };
  // An empty string and a lone "-" are taken as the option's value and then rejected as numbers,
  // not counted as file names.
  for (const Case& c : cases) {
    RunResult r = pxc(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, banner + c.before_usage + usage_text());
  }
  // -a ends the run at once, before any file is looked at.
  RunResult a = pxc({"-oTa", dir.file("none.ppm"), dir.file("o.jpg")});
  // The three letters share one argument. The input does not exist, so opening it first would have
  // given "can't open" instead.
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(a.err, banner + program + ": sorry, arithmetic coding not supported\n");
  EXPECT_FALSE(file_exists(dir.file("o.jpg")));
}

TEST_F(PxcCommandLine, FilesThatCannotBeOpened) {
  const std::string program = pxc_path();
  RunResult missing = pxc({dir.file("none.ppm"), dir.file("o.jpg")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, banner + program + ": can't open " + dir.file("none.ppm") + "\n");
  EXPECT_FALSE(file_exists(dir.file("o.jpg")));

  // A folder is no input (reading one would end as an empty file).
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  RunResult folder = pxc({dir.file("folder"), dir.file("o.jpg")});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err, banner + program + ": can't open " + dir.file("folder") + "\n");
  EXPECT_FALSE(file_exists(dir.file("o.jpg")));

  RunResult no_dir = pxc({colour, dir.file("nodir/o.jpg")});
  EXPECT_EQ(no_dir.status, 2);
  EXPECT_EQ(no_dir.err, banner + program + ": can't open " + dir.file("nodir/o.jpg") + "\n");

  // /dev/full opens normally but fails on writing, so the error comes during the conversion and
  // the status is 1, not the 2 of a file that cannot be opened.
  RunResult full = pxc({colour, "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Output file write error"), std::string::npos) << full.err;
}

TEST_F(PxcCommandLine, OutputNamingTheInputIsRefused) {
  const std::string before = read_file(colour);
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  // The second spelling reaches the same file through sub/.., so comparing the names as text would
  // not catch it. The folder has to exist for that path to resolve.
  for (const std::string& output : {colour, dir.file("sub/../card.ppm")}) {
    RunResult r = pxc({colour, output});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, banner + pxc_path() + ": output file " + output + " is the input file\n");
  }
  // The refusal must come before the output is opened for writing, which would empty the input.
  EXPECT_EQ(read_file(colour), before);

  // Raw RGB input: the header beside the data is input too.
  ASSERT_TRUE(write_file(dir.file("d.rgb"), std::string(16 * 16 * 3, '\x40')));
  const std::string header = "F_ALL(V1.00)\r\n   16    16     0     0\r\n   1.00   255   255   255   0\r\n";
  ASSERT_TRUE(write_file(dir.file("d.fal"), header));
  ASSERT_TRUE(write_file(dir.file("d.ipr"), "   16   16    0    0\r\n"));
  for (const char* format : {"-F", "-i"})
    for (const char* name : {"d.fal", "d.ipr"}) {
      // Each format is tried with both header names, so -F must also protect d.ipr, and -i d.fal.
      RunResult r = pxc({format, dir.file("d.rgb"), dir.file(name)});
      EXPECT_EQ(r.status, 2) << format << name;
      EXPECT_EQ(r.err, banner + pxc_path() + ": output file " + dir.file(name) +
                           " is the input's header file\n");
    }
  EXPECT_EQ(read_file(dir.file("d.fal")), header);
  EXPECT_EQ(read_file(dir.file("d.ipr")), "   16   16    0    0\r\n");
}

TEST_F(PxcCommandLine, InputSelection) {
  struct Case {
    // Serves as label and as file name; the file "empty" is used again after the loop.
    std::string name;
    // Built from C literals, so the contents end at the first zero byte: the bmp case is the three
    // bytes B, M and 0x36.
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty", "", "Empty input file\n"},
      {"png signature alone", "\x89PNG\r\n\x1a\n", "Premature EOF in PNG file\n"},
      {"0x89 but no png", "\x89PNG\r\n\x1a\r", "Not a PNG file\n"},
      {"M but no mag", "MZ\x90\x00", "Not a MAG file (no MAKI02 signature)\n"},
      {"bmp", "BM\x36\x00\x00\x00", "Unrecognized input file format--did you forget -T ?\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_file(dir.file(c.name), c.bytes));
    RunResult r = pxc({dir.file(c.name), dir.file("o.jpg")});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, banner + c.message) << c.name;
    EXPECT_EQ(r.out, "");
  }
  // A forced format reads no byte: -F takes even an empty file as raw data
  // (which holds no row), and a GIF's bytes as pixels.
  RunResult empty = pxc({"-F", "-X", "16", "-Y", "16", dir.file("empty"), dir.file("e.jpg")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, banner + std::string("Premature EOF in FAL file\n"));
  EXPECT_EQ(empty.out, bar("\nRGB(Q0) + FAL ==> JPEG\n", 16, 0));
  // Six signature bytes plus filler make exactly 16 x 16 x 3 bytes, enough for the whole picture.
  ASSERT_TRUE(write_file(dir.file("a.gif"), "GIF87a" + std::string(16 * 16 * 3 - 6, '\x80')));
  RunResult gif = pxc({"-F", "-X", "16", "-Y", "16", dir.file("a.gif"), dir.file("g.jpg")});
  EXPECT_EQ(gif.status, 0) << gif.err;
  EXPECT_EQ(gif.out, bar("\nRGB(Q0) + FAL ==> JPEG\n", 16, 1));

  // Targa wins over FAL, FAL over IPR.
  RunResult all = pxc({"-T", "-F", "-i", dir.file("a.gif"), dir.file("t.jpg")});
  // Only the absent FAL title is checked, not how Targa input copes with these bytes. -T wins here
  // standing first, and -F wins below standing last, so the order of the options does not decide.
  EXPECT_EQ(all.out.find("RGB(Q0)"), std::string::npos) << all.out;
  RunResult fal = pxc({"-i", "-F", "-X", "16", "-Y", "16", dir.file("a.gif"), dir.file("t.jpg")});
  EXPECT_TRUE(fal.out.starts_with("\nRGB(Q0) + FAL ==> JPEG\n")) << fal.out;
}

TEST_F(PxcCommandLine, QualityScalesTheStandardTables) {
  struct Case {
    std::vector<std::string> options;
    // The quality in effect after parsing: 75 by default, out-of-range values moved to 1 or 100,
    // the last -Q winning, and text after the digits ignored.
    int quality;
  } cases[] = {
      {{}, 75},           {{"-Q0"}, 1},         {{"-Q", "-5"}, 1},     {{"-Q", "150"}, 100},
      {{"-Q", "50", "-Q", "80"}, 80}, {{"-Q", " 50x"}, 50}, {{"-Q24"}, 24}, {{"-Q23"}, 23},
      {{"-o", "-Q", "10"}, 10},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(colour);
    args.push_back(dir.file("q.jpg"));
    RunResult r = pxc(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const JpegSummary j = summarize_jpeg(read_file(dir.file("q.jpg")));
    EXPECT_EQ(j.quant_table[0], scaled(luminance, c.quality)) << c.quality;
    EXPECT_EQ(j.quant_table[1], scaled(chrominance, c.quality)) << c.quality;
    // Entries above 255 need 16-bit tables and an extended frame; the
    // library says so once, always.
    const bool coarse = c.quality <= 23;
    // The largest entry, 121, sets the limit. Quality 23 gives scale 217 and 263, which needs 16
    // bits; quality 24 gives scale 208 and 252, which still fits. 0xC0 marks a baseline frame and
    // 0xC1 an extended one.
    EXPECT_EQ(j.frame_marker, coarse ? 0xC1 : 0xC0) << c.quality;
    EXPECT_EQ(j.quant_precision[0], coarse ? 1 : 0) << c.quality;
    EXPECT_EQ(r.err, banner + std::string(coarse ? caution : "")) << c.quality;
    Image back = decode_independently(dir.file("q.jpg"));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 40);
  }
}

TEST_F(PxcCommandLine, DebugLeavesTheLibraryQuiet) {
  // Quality 5 is coarse enough to bring the caution, which must stay the only message however
  // often -d is given.
  RunResult r = pxc({"-d", "-d", "-d", "-Q", "5", gray, dir.file("d.jpg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, banner + std::string(caution));
}

TEST_F(PxcCommandLine, SeparateScansOnlyForGray) {
  ASSERT_EQ(pxc({gray, dir.file("g.jpg")}).status, 0);
  ASSERT_EQ(pxc({"-I", gray, dir.file("gi.jpg")}).status, 0);
  // With a single component there is nothing to separate, so -I must not change one byte.
  EXPECT_EQ(read_file(dir.file("gi.jpg")), read_file(dir.file("g.jpg")));
  EXPECT_EQ(summarize_jpeg(read_file(dir.file("g.jpg"))).components, 1);

  for (const std::vector<std::string>& options : {std::vector<std::string>{"-I"}, {"-I", "-o"}}) {
    std::vector<std::string> args = options;
    args.push_back(colour);
    args.push_back(dir.file("ci.jpg"));
    RunResult r = pxc(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner + std::string("Not implemented yet\n"));
    EXPECT_EQ(r.out, bar("\nPPM ==> JPEG\n", 40, 0));  // no row was read
    // The file header went out before the refusal, into a file the failed
    // run took away again.
    EXPECT_FALSE(file_exists(dir.file("ci.jpg")));
  }
}

// A colour picture earns a mark for each 16 rows begun, a gray one for each 8: 401 colour rows
// give 26 and 15 gray rows give 2. The 'o' scale rounds down instead, so marks can outnumber it.
TEST_F(PxcCommandLine, ProgressBar) {
  struct Case {
    int height;
    int components;
    int marks;
  } cases[] = {
      {400, 3, 25}, {401, 3, 26}, {400, 1, 50}, {7, 3, 1}, {15, 1, 2}, {16, 3, 1},
  };
  for (const Case& c : cases)
    for (bool optimize : {false, true}) {
      const std::string in = dir.file("p.pnm");
      ASSERT_TRUE(write_pnm(in, make_test_card(24, c.height, c.components)));
      std::vector<std::string> args;
      // Optimizing must not show in the bar: the same marks are expected with and without -o.
      if (optimize) args.push_back("-o");
      args.push_back(in);
      args.push_back(dir.file("p.jpg"));
      RunResult r = pxc(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, bar("\nPPM ==> JPEG\n", c.height, c.marks)) << c.height;
      const JpegSummary j = summarize_jpeg(read_file(dir.file("p.jpg")));
      EXPECT_EQ(j.height, c.height);
      EXPECT_EQ(j.components, c.components);
      EXPECT_EQ(j.scans, 1);
    }
}

// Huffman coding is lossless, so better tables may shorten the file but must leave each decoded
// pixel the same.
TEST_F(PxcCommandLine, OptimizedTablesAreSmallerAndDecodeAlike) {
  ASSERT_EQ(pxc({colour, dir.file("plain.jpg")}).status, 0);
  ASSERT_EQ(pxc({"-o", colour, dir.file("opt.jpg")}).status, 0);
  EXPECT_LT(file_size(dir.file("opt.jpg")), file_size(dir.file("plain.jpg")));
  EXPECT_EQ(max_difference(decode_independently(dir.file("opt.jpg")),
                           decode_independently(dir.file("plain.jpg"))),
            0);
}
