/*
 * Holds the SSSE3 copies to the scalar ones, byte for byte, then takes the pixels apart again and
 * expects the planes back.
 */
#include "viewer/core/interleave.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Interleave, VectorCopiesMatchTheScalarOnesAtEveryWidth) {
  const InterleaveVariant* v = interleave_ssse3();
  if (v == nullptr) GTEST_SKIP() << "no SSSE3";
  const InterleaveVariant& ref = interleave_scalar();
  // Widths to 100 cover no vector step up to six, with every tail of 0 to 15 pixels.
  for (uint32_t width = 0; width <= 100; ++width) {
    std::vector<uint8_t> planes[3], pixels(3 * width + 16, 0xee), want(3 * width + 16, 0xee);
    for (int c = 0; c < 3; ++c)
      for (uint32_t x = 0; x < width; ++x) planes[c].push_back(static_cast<uint8_t>(7 * x + 85 * c + width));
    // The same 16 guard bytes as in back below, so comparing whole vectors also catches a write
    // past the row.
    for (auto& p : planes) p.resize(width + 16, 0xee);
    ref.interleave(planes[0].data(), planes[1].data(), planes[2].data(), want.data(), width);
    v->interleave(planes[0].data(), planes[1].data(), planes[2].data(), pixels.data(), width);
    ASSERT_EQ(pixels, want) << width;  // the guard bytes after the row included

    std::vector<uint8_t> back[3];
    for (auto& b : back) b.assign(width + 16, 0xee);
    v->deinterleave(pixels.data(), back[0].data(), back[1].data(), back[2].data(), width);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(back[c], planes[c]) << width << " component " << c;
  }
}
