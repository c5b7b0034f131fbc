/*
 * Builds an EXIF block as a byte string, with the marker text and TIFF header first and one or two
 * directories packed directly behind them, all integers going through a single helper that applies
 * the byte order.
 */
#include "tests/support/exif_fixture.h"

std::string exif_block(char order, const std::vector<ExifEntry>& first,
                       const std::vector<ExifEntry>& second) {
  std::string b("Exif\0\0", 6);
  const size_t tiff = b.size();
  const auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = order == 'I' ? 8 * i : 8 * (bytes - 1 - i);
      b.push_back(static_cast<char>(v >> shift));
    }
  };
  b.push_back(order);
  b.push_back(order);
  put(42, 2);
  put(8, 4);
  const auto directory = [&](const std::vector<ExifEntry>& entries, bool last) {
    put(static_cast<uint32_t>(entries.size()), 2);
    for (const ExifEntry& e : entries) {
      put(e.tag, 2);
      put(e.type, 2);
      put(e.count, 4);
      if (e.type == 3) {
        put(e.value, 2);
        put(0, 2);
      } else {
        put(e.value, 4);
      }
    }
    // The link is counted from the TIFF header, and the 4 skips the link itself: after one entry 8
    // + 2 + 12 = 22 bytes stand there, so it holds 26.
    put(last ? 0 : static_cast<uint32_t>(b.size() - tiff + 4), 4);
  };
  directory(first, second.empty());
  if (!second.empty()) directory(second, true);
  return b;
}

std::string exif_with_orientation(int orientation, char order) {
  return exif_block(order, {exif_make_abc, {exif_orientation_tag, 3, 1, static_cast<uint32_t>(orientation)}});
}
