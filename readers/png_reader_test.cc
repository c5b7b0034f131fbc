// The PNG reader inside the process, sample for sample: files of every
// colour type and bit depth made by independent coders against the pixels
// they stand for (16-bit samples rounded, alpha over white, tRNS colours
// white). Messages and failures are tested through pxc.
#include "readers/png_reader.h"

#include <gtest/gtest.h>

#include "tests/support/reader_test_harness.h"
#include "tests/support/png_fixture.h"
#include "tests/support/test_support.h"

TEST(PngReader, EveryColourTypeAndDepth) {
  TempDir dir;
  for (const PngCase& c : make_png_cases(dir.path())) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.error, "");
    const ReaderResult r = read_with_module(install_png_reader, read_file(c.path));
    EXPECT_EQ(r.color_space, c.pixels.components == 1 ? ColorSpace::Grayscale : ColorSpace::RGB);
    ASSERT_EQ(r.image.components, c.pixels.components);
    EXPECT_EQ(r.image.pixels, c.pixels.pixels);
  }
}
