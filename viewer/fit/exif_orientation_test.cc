/*
 * Checks what exif_orientation makes of EXIF blocks built in memory, with no JPEG around them. The
 * first test takes the eight orientations through both byte orders. The others expect upright from
 * blocks that record nothing usable or are damaged.
 */
#include "viewer/fit/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/exif_fixture.h"

namespace {

Orientation read(const std::string& block) {
  return exif_orientation(reinterpret_cast<const uint8_t*>(block.data()), block.size());
}

TEST(ExifOrientation, EachValueInEitherByteOrder) {
  for (const char order : {'I', 'M'}) {
    for (uint32_t value = 1; value <= 8; ++value) {
      EXPECT_EQ(read(exif_with_orientation(static_cast<int>(value), order)),
                static_cast<Orientation>(value))
          << order << " " << value;
    }
  }
}

TEST(ExifOrientation, UprightWhereNothingUsableIsRecorded) {
  const char xmp[] = "http://ns.adobe.com/xap/1.0/";  // with its 0, as the marker has it
  const std::string six = exif_block('I', {{exif_orientation_tag, 3, 1, 6}});
  const struct {
    const char* what;
    std::string block;
  } cases[] = {
      {"no orientation", exif_block('M', {exif_make_abc})},
      {"zero", exif_block('I', {{exif_orientation_tag, 3, 1, 0}})},
      {"nine", exif_block('M', {{exif_orientation_tag, 3, 1, 9}})},
      {"a long, not a short", exif_block('I', {{exif_orientation_tag, 4, 1, 6}})},
      {"the thumbnail's only", exif_block('I', {exif_make_abc},
                                          {{exif_orientation_tag, 3, 1, 6}})},
      {"XMP", std::string(xmp, sizeof xmp)},
      {"the header alone", six.substr(0, 6)},
      {"cut in the entry", six.substr(0, 22)},
      {"empty", {}},
  };
  // XMP and the empty block are turned away before libexif is called; the long fails the check for
  // a short, and the thumbnail's entry is outside EXIF_IFD_0, where the lookup is made.
  for (const auto& c : cases) EXPECT_EQ(read(c.block), Orientation::upright) << c.what;
}

TEST(ExifOrientation, ADirectoryPointingPastTheEnd) {
  std::string block = exif_block('I', {{exif_orientation_tag, 3, 1, 6}});
  // The 6 header bytes and 4 of byte order and TIFF number come first, so index 10 is the offset's
  // lowest byte in 'I' order.
  block[10] = '\xF0';  // the first directory's offset, now far outside
  EXPECT_EQ(read(block), Orientation::upright);
}

}  // namespace
