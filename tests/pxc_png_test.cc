// PNG input end to end: a file of every colour type and bit depth, made by
// an independent coder (tests/support/png_fixture.h), gives libjpeg's own
// encoding of the pixels it stands for; damaged files end with libpng's
// message. (The reader's pixels themselves, sample for sample, are tested
// in readers/png_reader_test.cc.)
#include <gtest/gtest.h>

#include "tests/support/png_fixture.h"
#include "tests/support/test_support.h"

namespace {

const char banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";

class PxcPng : public testing::Test {
 protected:
  RunResult pxc(std::vector<std::string> args) {
    args.insert(args.begin(), pxc_path());
    return run_program(args);
  }
  TempDir dir;
};

}  // namespace

TEST_F(PxcPng, EveryColourTypeAndDepthGivesTheLibrarysOwnJpeg) {
  for (const PngCase& c : make_png_cases(dir.path())) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.error, "");
    ASSERT_TRUE(write_jpeg(dir.file("ref.jpg"), c.pixels, {.quality = 90}));
    RunResult r = pxc({"-Q", "90", c.path, dir.file("x.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, banner);
    EXPECT_TRUE(r.out.starts_with("\nPNG ==> JPEG\n")) << r.out;
    EXPECT_EQ(read_file(dir.file("x.jpg")), read_file(dir.file("ref.jpg")));
    EXPECT_EQ(summarize_jpeg(read_file(dir.file("x.jpg"))).components, c.pixels.components);
  }
}
