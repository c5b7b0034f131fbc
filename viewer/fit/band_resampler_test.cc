#include "viewer/fit/band_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A picture of interleaved samples, a row after the other.
struct Picture {
  ResampleShape shape;
  std::vector<uint8_t> samples;
  size_t stride() const { return static_cast<size_t>(shape.source.width) * shape.channels; }
};

Picture picture_of(PictureSize source, PictureSize fitted, int16_t channels, bool srgb,
                   int (*sample)(int x, int y, int c)) {
  Picture p{{source, fitted, channels, srgb}, {}};
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      for (int c = 0; c < channels; ++c) p.samples.push_back(static_cast<uint8_t>(sample(x, y, c)));
  return p;
}

// The fitted picture, resampled in bands of band_rows rows.
std::vector<uint8_t> fitted(const Picture& p, int32_t band_rows) {
  const size_t out_stride = static_cast<size_t>(p.shape.fitted.width) * p.shape.channels;
  std::vector<uint8_t> out(out_stride * p.shape.fitted.height);
  BandResampler resampler;
  for (int32_t first = 0; first < p.shape.fitted.height; first += band_rows) {
    const RowSpan band{first, std::min(first + band_rows, p.shape.fitted.height)};
    const RowSpan source = source_rows_for(p.shape, band);
    EXPECT_TRUE(resampler.resample(p.shape, band, p.samples.data() + source.first * p.stride(),
                                   p.stride(), out.data() + first * out_stride, out_stride));
  }
  return out;
}

int stripe(int x, int, int) { return x % 2 ? 255 : 0; }

TEST(BandResampler, StripesHalvedAreTheLightOfMidGray) {
  // One-pixel black and white stripes at half their width: half the light
  // of white, which sRGB writes as 187.5; averaging the values would give
  // 128. Samples without a colour space are averaged as they are.
  const struct {
    int16_t channels;
    bool srgb;
    int low, high;
    int edge_reach;  // how far the pixels at the edges may be off
  } cases[] = {{3, true, 187, 188, 20}, {1, true, 187, 188, 20}, {4, false, 127, 128, 30}};
  for (const auto& c : cases) {
    const Picture p = picture_of({1280, 16}, {640, 8}, c.channels, c.srgb, stripe);
    const std::vector<uint8_t> out = fitted(p, 8);
    const size_t row = 640 * static_cast<size_t>(c.channels);
    for (int y = 0; y < 8; ++y) {
      // The three pixels nearest each edge meet the edge pixel repeated
      // (ImageMagick's own Lanczos resize, which weights what is inside,
      // gives 172 and 200 there); the rows' light stays that of mid-gray.
      double sum = 0;
      for (size_t i = 0; i < row; ++i) {
        const int v = out[y * row + i];
        sum += v;
        const bool edge = i < 3u * c.channels || i >= row - 3u * c.channels;
        ASSERT_GE(v, edge ? c.low - c.edge_reach : c.low) << c.channels << " sample " << i;
        ASSERT_LE(v, edge ? c.high + c.edge_reach : c.high) << c.channels << " sample " << i;
      }
      EXPECT_GE(sum / row, c.low) << c.channels;
      EXPECT_LE(sum / row, c.high) << c.channels;
    }
  }
}

TEST(BandResampler, AFlatColourStaysExact) {
  const Picture p = picture_of({300, 200}, {100, 67}, 3, true,
                               [](int, int, int c) { return 200 - 75 * c; });
  const std::vector<uint8_t> out = fitted(p, 10);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 200 - 75 * static_cast<int>(i % 3)) << i;
}

int noise(int x, int y, int c) { return (x * 7919 + y * 104729 + c * 31 + (x * y) % 97) * 2654435761u >> 24; }

TEST(BandResampler, BandsComeOutAsTheWholePicture) {
  const Picture p = picture_of({900, 675}, {320, 240}, 3, true, noise);
  const std::vector<uint8_t> whole = fitted(p, 240);
  for (const int32_t band_rows : {1, 7, 50}) {
    const std::vector<uint8_t> bands = fitted(p, band_rows);
    size_t differ = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_LE(std::abs(bands[i] - whole[i]), 1) << band_rows << " rows, sample " << i;
      differ += bands[i] != whole[i];
    }
    // Off by one only where the library's float positions round apart.
    EXPECT_LT(differ, whole.size() / 1000) << band_rows << " rows";
  }
}

TEST(BandResampler, ASideThatKeepsItsSizeKeepsItsSamples) {
  // 4:3 pixels fit 600x450 as 600x375: down the rows are resampled, across
  // every pixel stays where it is.
  const Picture p = picture_of({600, 450}, {600, 375}, 3, true,
                               [](int x, int, int c) { return noise(x, 0, c); });
  const std::vector<uint8_t> out = fitted(p, 32);
  for (int y = 0; y < 375; ++y)
    for (size_t i = 0; i < p.stride(); ++i) ASSERT_EQ(out[y * p.stride() + i], p.samples[i]) << y << " " << i;
}

}  // namespace
