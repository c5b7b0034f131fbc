#include "viewer/fit/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG, 2 ASCII
  uint32_t count;
  uint32_t value;
};

// The body of an APP1 marker written by hand, as a camera writes it:
// "Exif\0\0", the TIFF header in the byte order given ('I' little, 'M'
// big endian), the first directory with the entries, and a second one
// (the thumbnail's) when there are entries for it.
std::vector<uint8_t> exif_block(char order, const std::vector<Entry>& first,
                                const std::vector<Entry>& second = {}) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  const size_t tiff = b.size();
  const auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = order == 'I' ? 8 * i : 8 * (bytes - 1 - i);
      b.push_back(static_cast<uint8_t>(v >> shift));
    }
  };
  b.push_back(static_cast<uint8_t>(order));
  b.push_back(static_cast<uint8_t>(order));
  put(42, 2);
  put(8, 4);
  const auto directory = [&](const std::vector<Entry>& entries, bool last) {
    put(static_cast<uint32_t>(entries.size()), 2);
    for (const Entry& e : entries) {
      put(e.tag, 2);
      put(e.type, 2);
      put(e.count, 4);
      if (e.type == 3) {
        put(e.value, 2);  // a short sits at the start of the value field
        put(0, 2);
      } else {
        put(e.value, 4);
      }
    }
    put(last ? 0 : static_cast<uint32_t>(b.size() - tiff + 4), 4);
  };
  directory(first, second.empty());
  if (!second.empty()) directory(second, true);
  return b;
}

Orientation read(const std::vector<uint8_t>& block) { return exif_orientation(block.data(), block.size()); }

constexpr uint16_t orientation_tag = 0x0112;

TEST(ExifOrientation, EachValueInEitherByteOrder) {
  for (const char order : {'I', 'M'}) {
    for (uint32_t value = 1; value <= 8; ++value) {
      const Entry make{0x010F, 2, 4, 0x41424300};  // "ABC"
      EXPECT_EQ(read(exif_block(order, {make, {orientation_tag, 3, 1, value}})),
                static_cast<Orientation>(value))
          << order << " " << value;
    }
  }
}

TEST(ExifOrientation, UprightWhereNothingUsableIsRecorded) {
  const char xmp[] = "http://ns.adobe.com/xap/1.0/";  // with its 0, as the marker has it
  const std::vector<uint8_t> six = exif_block('I', {{orientation_tag, 3, 1, 6}});
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"no orientation", exif_block('M', {{0x010F, 2, 4, 0x41424300}})},
      {"zero", exif_block('I', {{orientation_tag, 3, 1, 0}})},
      {"nine", exif_block('M', {{orientation_tag, 3, 1, 9}})},
      {"a long, not a short", exif_block('I', {{orientation_tag, 4, 1, 6}})},
      {"the thumbnail's only", exif_block('I', {{0x010F, 2, 4, 0x41424300}},
                                          {{orientation_tag, 3, 1, 6}})},
      {"XMP", std::vector<uint8_t>(xmp, xmp + sizeof xmp)},
      {"the header alone", std::vector<uint8_t>(six.begin(), six.begin() + 6)},
      {"cut in the entry", std::vector<uint8_t>(six.begin(), six.begin() + 22)},
      {"empty", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.block), Orientation::upright) << c.what;
}

TEST(ExifOrientation, ADirectoryPointingPastTheEnd) {
  std::vector<uint8_t> block = exif_block('I', {{orientation_tag, 3, 1, 6}});
  block[10] = 0xF0;  // the first directory's offset, now far outside
  EXPECT_EQ(read(block), Orientation::upright);
}

}  // namespace
