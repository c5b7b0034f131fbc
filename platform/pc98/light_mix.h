// The light a monitor's picture gives, and how the eye adds it up. A value
// v (0-255) drives the tube to emit light proportional to (v/255)^γ; where
// two pages alternate faster than the eye follows, or where pixels are too
// small to tell apart, the eye sees the mean of their light, not of their
// values. A mixed light goes back to the value that emits it, so that a
// screen of like gamma shows it.
//
// The rounding, exactly: the mix of values with light L is the number of
// k in 1..255 whose half step below, (k - 1/2)^γ, is at most L (light on a
// scale where value v gives v^γ): the inverse rounded half up. With γ 1
// the mean of two values a and b is (a + b + 1) / 2, whole numbers all the
// way.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc98 {

class LightMix {
 public:
  explicit LightMix(double gamma);

  double gamma() const { return gamma_; }
  // The light of v: v^γ.
  double light(uint8_t v) const { return light_[v]; }
  // The value that emits light l, rounded as above.
  uint8_t value(double l) const;
  // The value of the mean light of a and b: two alternating pages.
  uint8_t mean(uint8_t a, uint8_t b) const { return means_[a << 8 | b]; }
  // For each pair, index a << 8 | b: the value of weight × the light of a
  // and (1 - weight) × the light of b.
  std::vector<uint8_t> blend_table(double weight) const;

 private:
  double gamma_;
  std::array<double, 256> light_;
  std::array<double, 255> half_steps_;  // (k - 1/2)^γ for k = 1..255
  std::vector<uint8_t> means_;
};

// The mix for gamma, made at the first call with it: a run has one gamma
// (the tests a few), and the tables are pure functions of it.
const LightMix& light_mix(double gamma);

}  // namespace pc98
