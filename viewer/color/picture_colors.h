// The different colours of a picture, counted up to a limit, each given an
// index in the order its first pixel is met: the colour map of a picture
// that its target holds as it is, and its pixels' indexes into that map.
//
// Pixels are gray values or R, G, B samples side by side; a colour is one
// key of its samples in a small open-addressed table, four times the
// largest limit in slots, so a look-up rarely probes a second slot. Runs
// of one colour, the common case of the pictures that fit, cost a compare
// a pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class PictureColors {
 public:
  static constexpr int16_t most_colors = 256;

  // components 1 or 3; at most limit (up to most_colors) colours are kept.
  PictureColors(int16_t components, int16_t limit);

  // count pixels more. Once the picture has more colours than the limit,
  // the rest is not looked at.
  void add(const uint8_t* pixels, size_t count);

  // The picture's colours so far all fit under the limit.
  bool fit() const { return !over_; }
  int16_t count() const { return count_; }
  // Sample c of colour i (c 0 for gray; R, G, B for colour).
  uint8_t sample(int c, int i) const { return static_cast<uint8_t>(colors_[i] >> (8 * c)); }

  // The index of each of count pixels, every one of a colour added before.
  void index(const uint8_t* pixels, size_t count, uint8_t* indexes) const;

 private:
  static constexpr int slot_bits = 10;
  static constexpr uint32_t empty = 0xFFFFFFFF;  // no key of 24 bits or fewer

  uint32_t key(const uint8_t* pixel) const;
  static uint32_t slot_of(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - slot_bits); }
  // The slot that holds key, or the empty one where it would go.
  uint32_t find(uint32_t key) const;

  int16_t components_;
  int16_t limit_;
  int16_t count_ = 0;
  bool over_ = false;
  std::array<uint32_t, 1 << slot_bits> keys_;
  std::array<uint8_t, 1 << slot_bits> indexes_;
  std::array<uint32_t, most_colors> colors_ = {};
};
