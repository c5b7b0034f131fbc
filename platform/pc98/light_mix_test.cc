// The eye's mix against the formula it stands for, and the plain mean of
// values that gamma 1 must give.
#include "platform/pc98/light_mix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 255 (((a/255)^γ + (b/255)^γ) / 2)^(1/γ), rounded half up, in long double.
// (Gammas like 0.5 give exact halves, where the two roundings of the
// arithmetic may part; the gammas tried have none.)
int formula(int a, int b, double gamma) {
  const long double g = gamma;
  const long double light = (std::pow(a / 255.0L, g) + std::pow(b / 255.0L, g)) / 2;
  return static_cast<int>(std::floor(255 * std::pow(light, 1 / g) + 0.5L));
}

}  // namespace

TEST(LightMix, GammaOneIsTheRoundedMeanOfValues) {
  const pc98::LightMix mix(1.0);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ASSERT_EQ(mix.mean(a, b), (a + b + 1) / 2) << a << " " << b;
}

TEST(LightMix, MeansAreTheFormulasEveryPair) {
  for (double gamma : {2.2, 1.8, 2.5, 0.45}) {
    const pc98::LightMix mix(gamma);
    int wrong = 0;
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) wrong += mix.mean(a, b) != formula(a, b, gamma);
    EXPECT_EQ(wrong, 0) << gamma;
  }
  // The grays the 力技 palette mixes most: 17 x 8 and 17 x 7 (one green
  // step apart), and full red over black.
  const pc98::LightMix mix(2.2);
  EXPECT_EQ(mix.mean(136, 119), 128);
  EXPECT_EQ(mix.mean(255, 0), 186);
  EXPECT_EQ(mix.mean(0, 255), 186);
}

TEST(LightMix, EachValueIsItsOwnLight) {
  for (double gamma : {1.0, 2.2, 10.0}) {
    const pc98::LightMix mix(gamma);
    for (int v = 0; v < 256; ++v) {
      EXPECT_EQ(mix.value(mix.light(v)), v) << gamma;
      EXPECT_EQ(mix.mean(v, v), v) << gamma;
    }
  }
}

TEST(LightMix, BlendsWeighTheLight) {
  const pc98::LightMix mix(2.2);
  const std::vector<uint8_t> fifth = mix.blend_table(0.2);
  // A fifth of full light: 255 x 0.2^(1/2.2) = 122.7.
  EXPECT_EQ(fifth[255 << 8 | 0], 123);
  EXPECT_EQ(fifth[0 << 8 | 255], 230);  // four fifths: 230.4
  EXPECT_EQ(fifth[90 << 8 | 90], 90);
}
