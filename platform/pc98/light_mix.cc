/*
 * Precomputes the light of every value and the rounding thresholds, so that a mean is one table
 * lookup.
 */
#include "platform/pc98/light_mix.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace pc98 {

LightMix::LightMix(double gamma) : gamma_(gamma) {
  for (int v = 0; v < 256; ++v) light_[v] = std::pow(static_cast<double>(v), gamma);
  for (int k = 1; k < 256; ++k) half_steps_[k - 1] = std::pow(k - 0.5, gamma);
  // Must come last: blend_table() reads both arrays filled above.
  means_ = blend_table(0.5);
}

uint8_t LightMix::value(double l) const {
  // Counts the half steps not above l: at gamma 1, light 127.5 gives 128.
  return static_cast<uint8_t>(std::upper_bound(half_steps_.begin(), half_steps_.end(), l) -
                              half_steps_.begin());
}

std::vector<uint8_t> LightMix::blend_table(double weight) const {
  std::vector<uint8_t> table(256 * 256);
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      table[a << 8 | b] = value(weight * light_[a] + (1 - weight) * light_[b]);
  return table;
}

const LightMix& light_mix(double gamma) {
  static std::unique_ptr<LightMix> mix;
  // A call with another gamma destroys the previous mix and ends references to it.
  if (!mix || mix->gamma() != gamma) mix = std::make_unique<LightMix>(gamma);
  return *mix;
}

}  // namespace pc98
