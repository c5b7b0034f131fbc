// Raw RGB input end to end: the viewer's FAL and IPR output compressed back
// to JPEG, the header-file search, the size options and broken headers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/test_support.h"

namespace {

// A run that succeeds writes this line alone to standard error, and a refused one puts its message
// after it, so comparing the whole of r.err also catches stray warnings.
const char banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";
// The title follows the option, not the header found: -F prints this one even when the size came
// from an .ipr file.
const char fal_title[] = "\nRGB(Q0) + FAL ==> JPEG\n";
const char ipr_title[] = "\nRGB(Q0) + IPR ==> JPEG\n";

// Three lines, of which the second holds the size: 24 and 8 give "   24     8     0     0".
std::string fal_header(int width, int height) {
  char text[96];
  std::snprintf(text, sizeof text,
                "F_ALL(V1.00)\r\n%5d %5d     0     0\r\n   1.00   255   255   255   0\r\n", width,
                height);
  return text;
}

// Nothing but padding parts the fields, so the numbers stay separate only while the height has at
// most four digits.
std::string ipr_header(int width, int height) {
  char text[32];
  std::snprintf(text, sizeof text, "%5d%5d    0    0\r\n", width, height);
  return text;
}

class PxcRawRgb : public testing::Test {
 protected:
  // Takes the program as an argument because the round trip runs the viewer first and then the
  // encoder on its output.
  RunResult run(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return run_program(args);
  }
  RunResult pxc(std::vector<std::string> args) { return run(pxc_path(), args); }
  // The size of the JPEG that a run wrote.
  std::pair<int, int> size_of(const std::string& jpeg) {
    JpegSummary j = summarize_jpeg(read_file(jpeg));
    return {j.width, j.height};
  }
  // New for each test but shared by the cases within one, so headers written for one case must be
  // removed before the next.
  TempDir dir;
};

}  // namespace

// Neither size is the 640 x 400 assumed without a header, so a header the encoder failed to find
// would show in the size of the result.
TEST_F(PxcRawRgb, RoundTripThroughTheViewer) {
  struct Case {
    int width, height;
    const char* viewer_option;
    const char* encoder_option;
    const char* title;
  } cases[] = {
      {640, 480, "-F", "-F", fal_title},
      {640, 480, "-i", "-i", ipr_title},
      {1024, 768, "-i", "-i", ipr_title},
      {1024, 768, "-F", "-F", fal_title},
      {1024, 768, "-i", "-F", fal_title},  // the FAL reader takes an IPR header too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + c.viewer_option + c.encoder_option);
    // A directory for each case: a .fal left by the 640 x 480 run would be found before the .ipr
    // of the 1024 x 768 one.
    TempDir d;
    ASSERT_TRUE(write_jpeg(d.file("photo.jpg"), make_test_card(c.width, c.height)));
    RunResult view = run(pxv_path(), {c.viewer_option, d.file("photo.jpg"), d.file("PHOTO.Q0")});
    ASSERT_EQ(view.status, 0) << view.err;
    RunResult r = pxc({c.encoder_option, d.file("PHOTO.Q0"), d.file("back.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, banner);
    // One small o for each MCU row of 16 lines, then the cursor goes back and a capital O covers
    // each as it is done. Both heights divide evenly: 480 gives 30 marks, 768 gives 48.
    EXPECT_EQ(r.out, std::string(c.title) + "\x1b[s\n" + std::string(c.height / 16, 'o') +
                         "\x1b[u\n" + std::string(c.height / 16, 'O'));
    // The yardstick is the raw data the encoder was given, not the photo, so the loss of the first
    // JPEG does not count.
    const Image source = q0_image(read_file(d.file("PHOTO.Q0")), c.width, c.height);
    const Image back = decode_independently(d.file("back.jpg"));
    ASSERT_EQ(back.width, c.width);
    ASSERT_EQ(back.height, c.height);
    EXPECT_GE(psnr(back, source), 27);
    // No -Q was passed, so quality 75 here also pins the encoder's default. Both JPEGs share the
    // same loss, which allows a much tighter bound than the one against the source.
    ASSERT_TRUE(write_jpeg(d.file("ref.jpg"), source, {.quality = 75}));
    EXPECT_GE(psnr(back, decode_independently(d.file("ref.jpg"))), 50);
  }
}

// The order under test: .fal, then .ipr, then -X and -Y (with -F only), then 640 x 400. A size of
// 0 counts as not given, and either option accepts either header.
TEST_F(PxcRawRgb, HeaderSearchAndSizeOptions) {
  const std::string data = dir.file("DATA.Q0");
  // Enough for the largest size in the table. Smaller pictures leave the rest unread, and that is
  // no error.
  ASSERT_TRUE(write_file(data, std::string(640 * 400 * 3, '\x20')));
  struct Case {
    const char* fal;  // header contents, or nullptr for none
    const char* ipr;
    std::vector<std::string> options;
    int width, height;
    const char* title;
  } cases[] = {
      {nullptr, nullptr, {"-F"}, 640, 400, fal_title},
      {nullptr, nullptr, {"-F", "-X", "320", "-Y", "200"}, 320, 200, fal_title},
      {nullptr, nullptr, {"-F", "-X", "320"}, 320, 400, fal_title},
      {nullptr, nullptr, {"-F", "-Y", "48"}, 640, 48, fal_title},
      {nullptr, nullptr, {"-F", "-X", "0", "-Y", "0"}, 640, 400, fal_title},
      {nullptr, nullptr, {"-i", "-X", "320", "-Y", "200"}, 640, 400, ipr_title},
      {"F_ALL(V1.00)\r\n   48    32     0     0\r\n", "   16   16    0    0\r\n",
       {"-F", "-X", "320"}, 48, 32, fal_title},  // .fal first; -X only without headers
      {"F_ALL(V1.00)\r\n   48    32     0     0\r\n", "   16   16    0    0\r\n",
       {"-i"}, 48, 32, ipr_title},
      {nullptr, "   16   24    0    0\r\n", {"-F", "-X", "320"}, 16, 24, fal_title},
      {nullptr, "\r\n  16\r\n\t 24 0\r\n0 \r\nand the rest", {"-i"}, 16, 24, ipr_title},
      // Only the first line is skipped and the two numbers after it taken.
      {"F anything\n\n 40\n8 0 0\n1.00\n", nullptr, {"-F"}, 40, 8, fal_title},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // A header from the case before would still be found and decide the size. Failure to remove
    // one that does not exist is of no interest.
    std::remove(dir.file("DATA.fal").c_str());
    std::remove(dir.file("DATA.ipr").c_str());
    if (c.fal) {
      ASSERT_TRUE(write_file(dir.file("DATA.fal"), c.fal));
    }
    if (c.ipr) {
      ASSERT_TRUE(write_file(dir.file("DATA.ipr"), c.ipr));
    }
    std::vector<std::string> args = c.options;
    args.push_back(data);
    args.push_back(dir.file("o.jpg"));
    RunResult r = pxc(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(size_of(dir.file("o.jpg")), std::make_pair(c.width, c.height));
    EXPECT_TRUE(r.out.starts_with(c.title)) << r.out;
  }
}

// The header's name is the data name with its extension replaced, or with one added if it has
// none, in the same directory. A missed header would mean 640 x 400, and these 576 bytes would
// then end too early.
TEST_F(PxcRawRgb, HeaderNamesFollowTheDataName) {
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_TRUE(write_file(dir.file("sub/DATA.fal"), fal_header(24, 8)));
  for (const char* name : {"sub/DATA.Q0", "sub/DATA", "sub/DATA.rgb"}) {
    ASSERT_TRUE(write_file(dir.file(name), std::string(24 * 8 * 3, '\x10')));
    RunResult r = pxc({"-F", dir.file(name), dir.file("o.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(size_of(dir.file("o.jpg")), std::make_pair(24, 8)) << name;
  }
  // However long the name is.
  const std::string long_name = "sub/a_data_file_name_far_longer_than_thirty_one_characters";
  ASSERT_TRUE(write_file(dir.file(long_name + ".fal"), fal_header(8, 16)));
  ASSERT_TRUE(write_file(dir.file(long_name + ".q0"), std::string(8 * 16 * 3, '\x10')));
  // A .fal header read under -i. Its 8 x 16 differs from the 24 x 8 above, so an o.jpg left over
  // from the loop cannot pass.
  RunResult r = pxc({"-i", dir.file(long_name + ".q0"), dir.file("o.jpg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(size_of(dir.file("o.jpg")), std::make_pair(8, 16));
}

// Data that end before the last row are no picture: the run ends at the
// first missing byte, after the bar, with the reader's own name.
TEST_F(PxcRawRgb, MissingDataIsRefused) {
  ASSERT_TRUE(write_file(dir.file("e.q0"), ""));
  ASSERT_TRUE(write_file(dir.file("e.fal"), fal_header(16, 16)));
  // Half the picture: 16 of the 32 rows its header promises.
  ASSERT_TRUE(write_file(dir.file("h.q0"), std::string(32 * 16 * 3, '\x00')));
  ASSERT_TRUE(write_file(dir.file("h.ipr"), ipr_header(32, 32)));
  // One byte short, 3071 of 3072, so even the very last sample is missed.
  ASSERT_TRUE(write_file(dir.file("l.q0"), std::string(32 * 32 * 3 - 1, '\x00')));
  ASSERT_TRUE(write_file(dir.file("l.ipr"), ipr_header(32, 32)));
  for (const char* option : {"-F", "-i"}) {
    // The message names the reader chosen by the option: e.q0 has a .fal header, yet -i reports an
    // IPR file.
    const std::string kind = option[1] == 'F' ? "FAL" : "IPR";
    for (const char* data : {"e.q0", "h.q0", "l.q0"}) {
      RunResult r = pxc({option, dir.file(data), dir.file("o.jpg")});
      EXPECT_EQ(r.status, 1) << option << data;
      // The parentheses make a std::string first; banner plus a literal would be a sum of two
      // arrays, which does not compile.
      EXPECT_EQ(r.err, banner + ("Premature EOF in " + kind + " file\n")) << option << data;
      EXPECT_TRUE(r.out.starts_with(option[1] == 'F' ? fal_title : ipr_title)) << r.out;
    }
  }
}

TEST_F(PxcRawRgb, BrokenHeadersAreRefused) {
  ASSERT_TRUE(write_file(dir.file("d.q0"), std::string(16 * 16 * 3, '\x10')));
  struct Case {
    const char* fal;
    const char* ipr;
  } cases[] = {
      {"f_ALL(V1.00)\r\n   16    16     0     0\r\n", "   16   16    0    0\r\n"},  // lower case
      {"", nullptr},
      {"F_ALL(V1.00)\r\n", nullptr},
      {"F_ALL(V1.00)\r\n   sixteen\r\n", nullptr},
      {"F_ALL(V1.00)\r\n   16\r\n", nullptr},
      {"F_ALL(V1.00) and a first line longer than thirty-one\r\n   16    16\r\n", nullptr},
      {nullptr, ""},
      {nullptr, "width height\r\n"},
      {nullptr, "   16"},
      // Cut short, a header would give a wrong size ("  4" may be the
      // start of "  400"): the size line must be whole, its line end too.
      {nullptr, "    8  4"},
      {nullptr, "    8  400"},
      {nullptr, "    8  400    0"},
      {nullptr, "    8  400    0    0"},
      {"F_ALL(V1.00)\r\n    8   400     0", nullptr},
      // A 5-digit height joins the width: such a size has no header.
      {nullptr, "    210000    0    0\r\n"},
  };
  for (const Case& c : cases) {
    std::remove(dir.file("d.fal").c_str());
    std::remove(dir.file("d.ipr").c_str());
    // An empty string still makes a file, and an empty header is refused; only nullptr means no
    // header, which would be allowed.
    if (c.fal) {
      ASSERT_TRUE(write_file(dir.file("d.fal"), c.fal));
    }
    if (c.ipr) {
      ASSERT_TRUE(write_file(dir.file("d.ipr"), c.ipr));
    }
    for (const char* option : {"-F", "-i"}) {
      RunResult r = pxc({option, dir.file("d.q0"), dir.file("o.jpg")});
      EXPECT_EQ(r.status, 1) << (c.fal ? c.fal : c.ipr);
      // The same message whichever option is given and whichever header is bad. Standard output
      // stays empty because the header is read before the title is printed, unlike with missing
      // data.
      EXPECT_EQ(r.err, banner + std::string("Not a FAL file\n")) << (c.fal ? c.fal : c.ipr);
      EXPECT_EQ(r.out, "");
    }
  }
  // Sizes beyond the library's limit, however the header spells them, are
  // the library's to refuse.
  struct Size {
    const char* ipr;
    const char* message;
  } sizes[] = {
      {"   -1   16    0    0\r\n", "Maximum supported image dimension"},
      {"70000 1 0 0\r\n", "Maximum supported image dimension"},
  };
  // These headers parse, so the numbers must reach the library uncut: in 16 bits 70000 would
  // become 4464 and fail later, for lack of data.
  for (const Size& s : sizes) {
    // A .fal is looked for first and would hide the .ipr under test.
    std::remove(dir.file("d.fal").c_str());
    ASSERT_TRUE(write_file(dir.file("d.ipr"), s.ipr));
    RunResult r = pxc({"-i", dir.file("d.q0"), dir.file("o.jpg")});
    EXPECT_EQ(r.status, 1) << s.ipr;
    // Only part of the text is compared, since the library's message goes on to state its limit.
    EXPECT_NE(r.err.find(s.message), std::string::npos) << r.err;
  }
}
