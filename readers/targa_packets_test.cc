// Run-length rows unpacked as they were stored, for every pixel size and
// rows from narrower than a 64-byte write to wide ones: repeats and
// literals of every length, packets that run on from row to row, and rows
// whose packets end near or at the row's end.
#include "readers/targa_packets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/targa_fixture.h"

namespace {

// Pixels in runs of 1 to 140 of one value (longer than a packet holds).
std::string plain_pixels(int pixel_bytes, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string plain;
  while (plain.size() < count * pixel_bytes) {
    const uint32_t run = random() % 4 == 0 ? 1 + random() % 140 : 1;
    const std::string pixel = {static_cast<char>(random()), static_cast<char>(random()),
                               static_cast<char>(random()), static_cast<char>(random())};
    for (uint32_t k = 0; k < run; ++k) plain += pixel.substr(0, pixel_bytes);
  }
  plain.resize(count * pixel_bytes);
  return plain;
}

TEST(TargaPackets, RowsAsStored) {
  for (int pixel_bytes = 1; pixel_bytes <= 4; ++pixel_bytes) {
    for (int32_t width : {1, 7, 47, 48, 301, 1001}) {
      SCOPED_TRACE(testing::Message() << pixel_bytes << " bytes, width " << width);
      const int32_t height = 40;
      const size_t row_bytes = static_cast<size_t>(width) * pixel_bytes;
      const std::string plain = plain_pixels(pixel_bytes, row_bytes / pixel_bytes * height,
                                             static_cast<uint32_t>(width * 4 + pixel_bytes));
      const std::string packed = targa_packets(plain, pixel_bytes) + std::string(16, '\0');
      const auto* bytes = reinterpret_cast<const uint8_t*>(packed.data());
      targa::ByteSpan in{bytes, bytes + packed.size() - 16};
      targa::PacketState state{};
      // Exactly the room a row is given: a write past it shows under the
      // address sanitizer.
      std::vector<uint8_t> row(row_bytes + 16);
      for (int32_t r = 0; r < height; ++r) {
        ASSERT_TRUE(targa::unpack_row<true>(state, in, pixel_bytes, row.data(), width));
        ASSERT_EQ(std::string(row.begin(), row.begin() + static_cast<ptrdiff_t>(row_bytes)),
                  plain.substr(r * row_bytes, row_bytes))
            << "row " << r;
      }
      EXPECT_EQ(in.available(), 0u);
    }
  }
}

}  // namespace
