// The stand-ins are linked into this test as into the programs; each must
// hand its arguments on in order and give back the library's result.
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Read through volatile, so that the compiler cannot work the calls out
// itself and leave the stand-ins uncalled.
template <typename T>
T opaque(T v) {
  volatile T held = v;
  return held;
}

TEST(MathsOnDemand, EachFunctionGivesTheLibrarysResult) {
  EXPECT_EQ(std::floor(opaque(-1.5)), -2.0);
  int exponent = 0;
  EXPECT_EQ(std::frexp(opaque(12.0), &exponent), 0.75);
  EXPECT_EQ(exponent, 4);
  EXPECT_EQ(std::log(opaque(1.0)), 0.0);
  EXPECT_EQ(std::log10(opaque(1000.0)), 3.0);
  EXPECT_EQ(std::lround(opaque(2.5)), 3);
  EXPECT_EQ(std::lround(opaque(-2.5)), -3);
  double whole = 0;
  EXPECT_EQ(std::modf(opaque(-3.25), &whole), -0.25);
  EXPECT_EQ(whole, -3.0);
  EXPECT_EQ(std::pow(opaque(2.0), opaque(10.0)), 1024.0);
  EXPECT_EQ(std::pow(opaque(9.0), opaque(0.5)), 3.0);
  EXPECT_EQ(powf(opaque(2.0f), opaque(-3.0f)), 0.125f);
  EXPECT_EQ(sinf(opaque(0.0f)), 0.0f);
  EXPECT_NEAR(sinf(opaque(1.5707964f)), 1.0f, 1e-7f);
  EXPECT_EQ(std::sqrt(opaque(6.25)), 2.5);
  EXPECT_TRUE(std::isnan(std::sqrt(opaque(-1.0))));
}

}  // namespace
