#include "viewer/fit/fit_geometry.h"

namespace {

// p / q, exactly.
struct Ratio {
  int64_t p;
  int64_t q;
};

bool less(Ratio a, Ratio b) { return a.p * b.q < b.p * a.q; }

// n / d to the nearest whole number, half up; n, d > 0.
int32_t rounded(int64_t n, int64_t d) { return static_cast<int32_t>((2 * n + d) / (2 * d)); }

int32_t at_least_one(int32_t n) { return n < 1 ? 1 : n; }

}  // namespace

PictureSize fitted_size(PictureSize picture, PixelShape shape) {
  const int64_t w = picture.width;
  const int64_t h = picture.height;
  if (w <= fit_screen.width && h <= fit_screen.height) return picture;
  // The picture is scaled by k across and by k * width / height of the
  // pixel down: k is the largest factor under which both fit, at most 1.
  Ratio k{1, 1};
  const Ratio across{fit_screen.width, w};
  const Ratio down{int64_t{fit_screen.height} * shape.height, h * shape.width};
  if (less(across, k)) k = across;
  if (less(down, k)) k = down;
  return {at_least_one(rounded(k.p * w, k.q)),
          at_least_one(rounded(k.p * h * shape.width, k.q * shape.height))};
}

int16_t decoding_eighths(PictureSize picture, PictureSize target) {
  // libjpeg's scaled size: the picture's times m / 8, rounded up.
  const auto scaled = [](int64_t size, int m) { return (size * m + 7) / 8; };
  for (int m = 1; m < 8; ++m) {
    if (scaled(picture.width, m) >= 2 * int64_t{target.width} &&
        scaled(picture.height, m) >= 2 * int64_t{target.height})
      return static_cast<int16_t>(m);
  }
  return 8;
}
