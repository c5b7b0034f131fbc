// FAL and IPR output end to end: header files byte for byte, Q0 data against
// an independent decoder, the row expansions and the progress display.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

using PxvRawRgb = PxvTest;

std::string progress(const char* title, int height, int marks) {
  return std::string(title) + "\x1b[s\n" + std::string(height / 8, 'o') + "\x1b[u\n" +
         std::string(marks, 'O');
}

}  // namespace

TEST_F(PxvRawRgb, FalAndIprOfA640x400Photo) {
  const Image card = make_test_card(640, 400);
  const std::string in = jpeg("photo.jpg", card);

  RunResult fal = pxv({in, dir.file("PIC.RGB")});
  ASSERT_EQ(fal.status, 0) << fal.err;
  EXPECT_EQ(read_file(dir.file("PIC.fal")),
            "F_ALL(V1.00)\r\n  640   400     0     0\r\n   1.00   255   255   255   0\r\n");
  const std::string data = read_file(dir.file("PIC.RGB"));
  EXPECT_EQ(data.size(), 768000u);
  // 4:2:0 delivers batches of 16 rows: two marks each.
  EXPECT_EQ(fal.out, progress("\r\nJPEG ==> RGB + FAL\r\n", 400, 50));

  RunResult ipr = pxv({"-i", in, dir.file("A.RGB")});
  ASSERT_EQ(ipr.status, 0) << ipr.err;
  EXPECT_EQ(read_file(dir.file("A.ipr")), "  640  400    0    0\r\n");
  EXPECT_EQ(read_file(dir.file("A.RGB")), data);
  EXPECT_EQ(ipr.out, progress("\r\nJPEG ==> RGB + IPR\r\n", 400, 50));

  // Close to an independent decoder, within what the viewer's own inverse
  // DCT allows: its constants (23/64 for the DC gain) stretch samples away
  // from 128 by about 3 % and approximate the AC terms coarsely.
  Image ours = q0_image(data, 640, 400);
  Image theirs = decode_independently(in);
  ASSERT_EQ(theirs.width, 640);
  EXPECT_LE(max_difference(ours, theirs), 24);
  EXPECT_LT(mean_difference(ours, theirs), 3.0);
  EXPECT_LT(mean_difference(ours, card), 4.0);
}

TEST_F(PxvRawRgb, HeaderFieldsForLargeSizes) {
  const std::string in = jpeg("wide.jpg", make_test_card(65500, 1), {.quality = 50});
  ASSERT_EQ(pxv({in, dir.file("w")}).status, 0);
  EXPECT_EQ(read_file(dir.file("w.fal")),
            "F_ALL(V1.00)\r\n65500     1     0     0\r\n   1.00   255   255   255   0\r\n");
  const std::string tall = jpeg("tall.jpg", make_test_card(2, 10000), {.quality = 50});
  ASSERT_EQ(pxv({"-i", tall, dir.file("t.q0")}).status, 0);
  EXPECT_EQ(read_file(dir.file("t.ipr")), "    210000    0    0\r\n");
  EXPECT_EQ(file_size(dir.file("t.q0")), 2 * 10000 * 3);
}

TEST_F(PxvRawRgb, BatchesFollowTheSampling) {
  struct Case {
    int height;
    JpegOptions options;
    int components;
    int marks;
  } cases[] = {
      {7, {}, 3, 1},                                            // one short batch
      {40, {.h_sampling = 1, .v_sampling = 1}, 3, 5},           // 4:4:4: 8 rows
      {40, {}, 1, 5},                                           // gray: 8 rows
      {40, {}, 3, 5},                                           // 4:2:0: 16, 16, 8
      {100, {.h_sampling = 2, .v_sampling = 1}, 3, 13},         // 4:2:2: 8 rows
  };
  for (const Case& c : cases) {
    const std::string in = jpeg("b.jpg", make_test_card(24, c.height, c.components), c.options);
    RunResult r = pxv({in, dir.file("b.rgb")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, progress("\r\nJPEG ==> RGB + FAL\r\n", c.height, c.marks)) << c.height;
    EXPECT_EQ(file_size(dir.file("b.rgb")), 24 * c.height * 3);
  }
}

TEST_F(PxvRawRgb, GrayscaleGivesEqualComponents) {
  const std::string gray = jpeg("gray.jpg", make_test_card(48, 32, 1));
  const std::string colour = jpeg("colour.jpg", make_test_card(48, 32));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {gray, dir.file("g1.rgb")}, {"-g", colour, dir.file("g2.rgb")}}) {
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string data = read_file(args.back());
    ASSERT_EQ(data.size(), 48u * 32 * 3);
    for (size_t i = 0; i < data.size(); i += 3) {
      ASSERT_EQ(data[i], data[i + 1]);
      ASSERT_EQ(data[i], data[i + 2]);
    }
  }
  // The gray JPEG decodes to what an independent decoder gives, within the
  // coarseness of the viewer's inverse DCT.
  Image theirs = decode_independently(gray, true);
  const std::string data = read_file(dir.file("g1.rgb"));
  Image ours{48, 32, 1, {}};
  for (size_t i = 0; i < data.size(); i += 3) ours.pixels.push_back(data[i]);
  EXPECT_LE(max_difference(ours, theirs), 12);
}

TEST_F(PxvRawRgb, ColourMappingLimitsColoursAndPrintsNoMarks) {
  const std::string in = jpeg("q.jpg", make_test_card(96, 64));
  for (const char* q : {"16", "-q16"}) {
    std::vector<std::string> args = q[0] == '-' ? std::vector<std::string>{q}
                                                : std::vector<std::string>{"-q", q};
    args.push_back(in);
    args.push_back(dir.file("q.rgb"));
    RunResult r = pxv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, progress("\r\nJPEG ==> RGB + FAL\r\n", 64, 0));
    const std::string data = read_file(dir.file("q.rgb"));
    ASSERT_EQ(data.size(), 96u * 64 * 3);
    std::set<std::string> colours;
    for (size_t i = 0; i < data.size(); i += 3) colours.insert(data.substr(i, 3));
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GE(colours.size(), 2u);
  }
  // -D and -2 are accepted; -2 changes nothing.
  ASSERT_EQ(pxv({"-q", "16", "-2", in, dir.file("q2.rgb")}).status, 0);
  EXPECT_EQ(read_file(dir.file("q2.rgb")), read_file(dir.file("q.rgb")));
  ASSERT_EQ(pxv({"-q", "16", "-D", in, dir.file("qd.rgb")}).status, 0);
  EXPECT_NE(read_file(dir.file("qd.rgb")), read_file(dir.file("q.rgb")));
}

TEST_F(PxvRawRgb, CmykWritesItsFirstThreeComponents) {
  const std::string in = jpeg("cmyk.jpg", make_test_card(32, 16, 4), {.quality = 95, .h_sampling = 1, .v_sampling = 1});
  RunResult r = pxv({"-g", in, dir.file("c.rgb")});  // -g cannot change CMYK
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string data = read_file(dir.file("c.rgb"));
  ASSERT_EQ(data.size(), 32u * 16 * 3);
  // C, M and Y of the card, within what the lossy coding allows.
  Image card = make_test_card(32, 16, 4);
  double sum = 0;
  for (int i = 0; i < 32 * 16; ++i)
    for (int c = 0; c < 3; ++c)
      sum += std::abs(static_cast<uint8_t>(data[i * 3 + c]) - card.pixels[i * 4 + c]);
  EXPECT_LT(sum / (32 * 16 * 3), 6.0);
}

TEST_F(PxvRawRgb, LastOutputLetterWins) {
  const std::string in = jpeg("l.jpg", make_test_card(16, 16));
  ASSERT_EQ(pxv({"-i", "-F", in, dir.file("l.rgb")}).status, 0);
  EXPECT_TRUE(file_exists(dir.file("l.fal")));
  EXPECT_FALSE(file_exists(dir.file("l.ipr")));
}

TEST_F(PxvRawRgb, FailuresKeepWhatWasWritten) {
  const std::string in = jpeg("f.jpg", make_test_card(16, 16));
  // The header file cannot be created: its own message, status 1.
  RunResult fal = pxv({in, dir.file("nodir/../f.rgb")});
  EXPECT_NE(fal.status, 0);
  ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0755), 0);
  ASSERT_TRUE(write_file(dir.file("ro/x.rgb"), ""));
  ASSERT_EQ(mkdir(dir.file("ro/x.fal").c_str(), 0755), 0);  // a directory in the way
  RunResult blocked = pxv({in, dir.file("ro/x.rgb")});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.err.ends_with("Cannot open fal file.\n")) << blocked.err;
  ASSERT_EQ(mkdir(dir.file("ro/x.ipr").c_str(), 0755), 0);
  RunResult iblocked = pxv({"-i", in, dir.file("ro/x.rgb")});
  EXPECT_EQ(iblocked.status, 1);
  EXPECT_TRUE(iblocked.err.ends_with("Cannot open IPR file.\n")) << iblocked.err;
  EXPECT_TRUE(file_exists(dir.file("ro/x.rgb")));

  // A full device: the write error is found when the output is closed. The
  // device is reached through a link, so that the header lands in the test's
  // own directory rather than in /dev.
  ASSERT_EQ(symlink("/dev/full", dir.file("full.rgb").c_str()), 0);
  RunResult full = pxv({in, dir.file("full.rgb")});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.err.ends_with("Output file write error\n")) << full.err;
}
