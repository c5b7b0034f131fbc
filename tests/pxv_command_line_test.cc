// The viewer's command line as a user meets it: banner, usage, operands,
// option errors and file errors, with their exit statuses.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

class PxvCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    jpeg = dir.file("card.jpg");
    ASSERT_TRUE(write_jpeg(jpeg, make_test_card(64, 40)));
  }
  RunResult pxv(std::vector<std::string> args) {
    args.insert(args.begin(), pxv_path());
    return run_program(args);
  }
  TempDir dir;
  std::string jpeg;
};

const char usage_tail[] =
    "[optinon(s)] inputfile.??? [outputfile.???]\n"
    "  '-W'\t\t\t力技 output.\n"
    "  '-H'\t\t\tHPF  output.\n"
    "  '-S'\t\t\tSPF  output.\n"
    "  '-m'\t\t\t386M output.\n"
    "  '-Z'\t\t\t写像 output.\n"
    "  '-F'\t\t\tFAL  output format.\n"
    "  '-i'\t\t\tIPR  output format.\n"
    "  '-G'\t\t\tGIF  output format.\n"
    "  '-P'\t\t\tPPM  output format.\n"
    "  '-T'\t\t\tTarga output format.\n"
    "  '-N'\t\t\tPNG  output format.\n"
    "  '-M'\t\t\tMAG  output format.\n"
    "  '-A'\t\t\t16色 output.\n"
    "  '-b'\t\t\tEnable cross-block smoothing.\n"
    "  '-g'\t\t\tForce grayscale output.\n"
    "  '-D'\t\t\tSuppress dithering in color quantization.\n"
    "  '-c FILE'\t\tMAG palette from FILE (MAG, GIF or PNG).\n"
    "  '-d'\t\t\tEnable debug printout.\n"
    "  '-q N'\t\tN 色に減色する\n"
    "  '-x N'\t\tN ドット目から表示する\n"
    "  '-K'\t\t\t高画質モード\n"
    "  '-n'\t\t\tキー入力待ちをしない\n"
    "  '-p'\t\t\t２画面切り替えを行わない\n"
    "  '-f'\t\t\tFit the picture to the screen, upright.\n"
    "  '-?'\t\t\tHelp\n";

const char banner[] = "PXV 1.00  JPEG viewer and converter for the PC-9801\n";

std::string usage_text() { return "usage: " + pxv_path() + " " + usage_tail; }

bool ends_with_usage(const std::string& err) { return err.ends_with(usage_text()); }

}  // namespace

TEST_F(PxvCommandLine, NoArgumentsGiveBannerAndUsage) {
  RunResult r = pxv({});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("PXV ")) << r.err;
  EXPECT_TRUE(ends_with_usage(r.err)) << r.err;
  EXPECT_EQ(r.out, "");
}

// Each mistake is said in one line, then the usage as it stands.
TEST_F(PxvCommandLine, UsageErrors) {
  const std::string p = pxv_path() + ": ";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // printed before the usage
  } cases[] = {
      {{"-z", jpeg, "o"}, p + "illegal option -- z\n"},
      {{"-q"}, p + "option requires an argument -- q\n"},
      {{"-x"}, p + "option requires an argument -- x\n"},
      {{"-q", "many", jpeg, "o"}, p + "-q needs a number of colours\n"},
      {{"-x", "a", jpeg, "o"}, p + "-x needs a number: the first image column shown\n"},
      {{"-c"}, p + "option requires an argument -- c\n"},
      {{"-M", "-c", "", jpeg, "o"}, p + "-c needs a palette file: MAG, GIF or PNG\n"},
      {{"-?"}, ""},
      {{"-M", jpeg}, p + "-M writes a file: name the output file\n"},
      {{"-G", jpeg}, p + "-G writes a file: name the output file\n"},
      {{jpeg},
       p + "name the output file, or a screen to show the picture on (-A, -W, -m, -H, -S, -Z)\n"},
      {{"-W", jpeg, dir.file("o.png")},
       p + "-W shows the picture and writes no file (PC98_SNAPSHOT saves the screen)\n"},
      {{"-H", jpeg, dir.file("o")},
       p + "-H shows the picture and writes no file (PC98_SNAPSHOT saves the screen)\n"},
      {{"-H"}, p + "name the JPEG file to show\n"},
      {{"-K"}, p + "name the JPEG file and the output file\n"},
      {{jpeg, dir.file("a"), dir.file("b")},
       p + "name one input file and one output file, not 3\n"},
      {{"-K", "--", "-n", jpeg, "o"},  // "--" ends the options
       p + "name one input file and one output file, not 3\n"},
  };
  for (const Case& c : cases) {
    RunResult r = pxv(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, banner + c.message + usage_text()) << c.args[0];
    EXPECT_EQ(r.out, "");
  }
}

// Without an output letter the output's name says what to write; any other
// name gets FAL, the default, with its header beside it.
TEST_F(PxvCommandLine, TheOutputsNamePicksItsFormat) {
  struct Case {
    const char* name;
    std::string starts;  // what the file begins with
  } cases[] = {
      {"out.png", "\x89PNG"}, {"out.PNG", "\x89PNG"}, {"out.gif", "GIF87a"},
      {"out.ppm", "P6"},       {"out.pgm", "P6"},       {"out.pnm", "P6"},
      {"out.mag", "MAKI02"},   {"out.Mag", "MAKI02"},
  };
  for (const Case& c : cases) {
    RunResult r = pxv({jpeg, dir.file(c.name)});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.err, banner) << c.name;
    EXPECT_TRUE(read_file(dir.file(c.name)).starts_with(c.starts)) << c.name;
    EXPECT_FALSE(file_exists(dir.file(std::string(c.name).substr(0, 4) + ".fal"))) << c.name;
  }
  // Targa has no magic: its header says 64x40, true colour, top-left.
  ASSERT_EQ(pxv({jpeg, dir.file("out.tga")}).status, 0);
  EXPECT_EQ(read_file(dir.file("out.tga")).substr(0, 18),
            std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x40\0\x28\0\x18\x20", 18));
  ASSERT_EQ(pxv({jpeg, dir.file("out.rgb")}).status, 0);
  EXPECT_EQ(read_file(dir.file("out.rgb")).size(), 64u * 40 * 3);
  EXPECT_TRUE(file_exists(dir.file("out.fal")));
}

// A letter wins over the name; where they disagree one line says so.
TEST_F(PxvCommandLine, ALetterThatTheNameDisagreesWithIsWarnedOf) {
  const std::string png = dir.file("out.png");
  RunResult r = pxv({"-G", jpeg, png});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, std::string(banner) + pxv_path() + ": warning: " + png +
                       " is written as GIF (-G), not as the PNG its name says\n");
  EXPECT_TRUE(read_file(png).starts_with("GIF87a"));
  for (const char* agreeing : {"-N", "-F"}) {
    const std::string name = dir.file(agreeing[1] == 'N' ? "a.png" : "a.rgb");
    RunResult quiet = pxv({agreeing, jpeg, name});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, banner) << agreeing;
  }
}

TEST_F(PxvCommandLine, FilesThatCannotBeOpened) {
  RunResult in = pxv({dir.file("missing.jpg"), dir.file("o.rgb")});
  EXPECT_EQ(in.status, 2);
  EXPECT_TRUE(in.err.ends_with(pxv_path() + ": can't open " + dir.file("missing.jpg") + "\n"));
  EXPECT_FALSE(file_exists(dir.file("o.rgb")));

  // A folder is no input (reading one would end as an empty file).
  RunResult folder = pxv({"-P", dir.path(), dir.file("o.ppm")});
  EXPECT_EQ(folder.status, 2);
  EXPECT_TRUE(folder.err.ends_with(pxv_path() + ": can't open " + dir.path() + "\n")) << folder.err;
  EXPECT_FALSE(file_exists(dir.file("o.ppm")));

  RunResult out = pxv({jpeg, dir.file("no/such/dir.rgb")});
  EXPECT_EQ(out.status, 2);
  EXPECT_TRUE(out.err.ends_with(pxv_path() + ": Can't open " + dir.file("no/such/dir.rgb") + "\n"));
}

// Numbers held in 16 bits are not wrapped: past 32767 an option asks for
// as much as 32767 does. -q 99999 is then too many colours, as 257 is
// (lowered to 256 by GIF, refused by the others), never a few.
TEST_F(PxvCommandLine, NumbersPastSixteenBits) {
  RunResult many = pxv({"-P", "-q", "99999", jpeg, dir.file("q.ppm")});
  RunResult just_over = pxv({"-P", "-q", "257", jpeg, dir.file("q.ppm")});
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, just_over.err);
  EXPECT_TRUE(many.err.ends_with("Cannot quantize to more than 256 colors\n")) << many.err;
  ASSERT_EQ(pxv({"-G", "-q", "99999", jpeg, dir.file("a.gif")}).status, 0);
  ASSERT_EQ(pxv({"-G", "-q", "257", jpeg, dir.file("b.gif")}).status, 0);
  EXPECT_EQ(read_file(dir.file("a.gif")), read_file(dir.file("b.gif")));
  RunResult few = pxv({"-P", "-q", "-99999", jpeg, dir.file("q.ppm")});
  EXPECT_EQ(few.err, pxv({"-P", "-q", "-5", jpeg, dir.file("q.ppm")}).err);
}

TEST_F(PxvCommandLine, OutputNeverClobbersTheInput) {
  const std::string before = read_file(jpeg);
  // The same file under another spelling, as output or as its header file.
  const std::string other = dir.path() + "/./card.jpg";
  RunResult same = pxv({jpeg, other});
  EXPECT_EQ(same.status, 2);
  EXPECT_NE(same.err.find(other), std::string::npos) << same.err;

  const std::string fal_input = dir.file("pic.fal");
  ASSERT_TRUE(write_file(fal_input, before));
  const std::string fal_before = read_file(fal_input);
  RunResult header = pxv({fal_input, dir.file("pic.rgb")});
  EXPECT_EQ(header.status, 2);
  EXPECT_NE(header.err.find("pic.fal"), std::string::npos) << header.err;
  EXPECT_FALSE(file_exists(dir.file("pic.rgb")));

  for (const char* name : {"x.FAL", "x.fal"}) {
    RunResult own = pxv({jpeg, dir.file(name)});
    EXPECT_EQ(own.status, 2) << name;
    EXPECT_FALSE(file_exists(dir.file(name))) << name;
  }
  RunResult own_ipr = pxv({"-i", jpeg, dir.file("x.Ipr")});
  EXPECT_EQ(own_ipr.status, 2);
  EXPECT_EQ(read_file(jpeg), before);
  EXPECT_EQ(read_file(fal_input), fal_before);
}

TEST_F(PxvCommandLine, CorruptJpegEndsWithLibraryMessage) {
  std::string bytes = read_file(jpeg);
  ASSERT_TRUE(write_file(dir.file("short.jpg"), bytes.substr(0, 20)));
  RunResult r = pxv({dir.file("short.jpg"), dir.file("o.rgb")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n"), std::string::npos);
  // A marker's first byte makes a JPEG of it, which the library refuses.
  ASSERT_TRUE(write_file(dir.file("marker.jpg"), "\xff\x01 is no jpeg at all"));
  RunResult t = pxv({dir.file("marker.jpg"), dir.file("o2.rgb")});
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("Not a JPEG file: starts with 0xff 0x01"), std::string::npos) << t.err;
  EXPECT_FALSE(file_exists(dir.file("o2.rgb")));  // a failed run leaves no output
}

TEST_F(PxvCommandLine, DamagedImageDataIsAnError) {
  // The library would fill a cut-off or damaged scan with gray and carry on;
  // the run must not report that as a success.
  const std::string big = dir.file("big.jpg");
  ASSERT_TRUE(write_jpeg(big, make_test_card(256, 256)));
  std::string bytes = read_file(big);
  ASSERT_TRUE(write_file(dir.file("cut.jpg"), bytes.substr(0, bytes.size() / 2)));
  RunResult cut = pxv({dir.file("cut.jpg"), dir.file("cut.rgb")});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(cut.err.ends_with("Premature end of JPEG file\n")) << cut.err;

  std::string damaged = bytes;
  for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) damaged[i] = '\xff';
  ASSERT_TRUE(write_file(dir.file("bad.jpg"), damaged));
  RunResult bad = pxv({dir.file("bad.jpg"), dir.file("bad.rgb")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Corrupt JPEG data"), std::string::npos) << bad.err;
}
