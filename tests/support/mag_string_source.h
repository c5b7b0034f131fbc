// A MAG file held in a string, as the decoder's byte source (the tests read
// back what the encoder or pxv wrote without a file in between).
#pragma once

#include <algorithm>
#include <string>

#include "readers/mag_decoder.h"

class StringSource : public MagByteSource {
 public:
  explicit StringSource(const std::string& bytes) : bytes_(bytes) {}
  size_t read(uint8_t* out, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, out);
    at_ += n;
    return n;
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};
