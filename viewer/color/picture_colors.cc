/*
 * Collects a picture's distinct colours in an open-addressed hash table and numbers them in the
 * order first met. add stops for good once a colour exceeds the limit; index then turns pixels
 * into those numbers, and needs all their colours added before.
 */
#include "viewer/color/picture_colors.h"

#include <algorithm>

PictureColors::PictureColors(int16_t components, int16_t limit)
    : components_(components), limit_(std::min(limit, most_colors)) {
  keys_.fill(empty);
  indexes_.fill(0);
}

uint32_t PictureColors::key(const uint8_t* pixel) const {
  if (components_ == 1) return pixel[0];
  return pixel[0] | pixel[1] << 8 | static_cast<uint32_t>(pixel[2]) << 16;
}

uint32_t PictureColors::find(uint32_t key) const {
  // Linear probing; the mask wraps the slot, which requires a power-of-two table size.
  uint32_t slot = slot_of(key);
  while (keys_[slot] != key && keys_[slot] != empty) slot = (slot + 1) & (keys_.size() - 1);
  return slot;
}

void PictureColors::add(const uint8_t* pixels, size_t count) {
  uint32_t last = empty;
  for (size_t i = 0; i < count && !over_; ++i, pixels += components_) {
    const uint32_t k = key(pixels);
    if (k == last) continue;
    last = k;
    const uint32_t slot = find(k);
    if (keys_[slot] == k) continue;
    // Only a new colour gets here, so exactly limit_ colours still fit; a limit of 0 fails at the
    // first pixel.
    if (count_ == limit_) {
      over_ = true;
      break;
    }
    keys_[slot] = k;
    indexes_[slot] = static_cast<uint8_t>(count_);
    colors_[count_++] = k;
  }
}

void PictureColors::index(const uint8_t* pixels, size_t count, uint8_t* indexes) const {
  uint32_t last = empty;
  uint8_t last_index = 0;
  for (size_t i = 0; i < count; ++i, pixels += components_) {
    const uint32_t k = key(pixels);
    if (k != last) {
      last = k;
      last_index = indexes_[find(k)];
    }
    indexes[i] = last_index;
  }
}
