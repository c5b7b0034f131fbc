// The filter of a fitted picture: stb_image_resize (libstb-dev's 0.97),
// Lanczos-3, in linear light for sRGB samples (gray and RGB: decoded to
// linear, filtered, encoded back), clamped at the picture's edges.
//
// The library resizes a whole picture held in memory; a fitted picture is
// resampled in bands of its rows instead, each from the source rows its
// filter reaches, so that only a band's rows are held. A band comes out as
// it would from the whole picture: the library places it by its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/fit/fit_geometry.h"

struct ResampleShape {
  PictureSize source;  // as the source's rows come
  PictureSize fitted;  // the same rows fitted (not turned)
  int16_t channels;    // samples a pixel, side by side: 1, 3 or 4
  bool srgb;           // the samples are sRGB (else filtered as they are)
};

// Source rows first .. end - 1.
struct RowSpan {
  int32_t first;
  int32_t end;
};

// The source rows that the filter reaches for fitted rows `fitted` (with a
// row to spare each way for the rounding of the library's positions).
RowSpan source_rows_for(const ResampleShape& shape, RowSpan fitted);

class BandResampler {
 public:
  // Fitted rows `fitted` into out (rows out_stride bytes apart), from the
  // source rows source_rows_for gives, the first at rows (rows_stride bytes
  // apart). False when the library has no memory for its work.
  bool resample(const ResampleShape& shape, RowSpan fitted, const uint8_t* rows,
                size_t rows_stride, uint8_t* out, size_t out_stride);

 private:
  std::vector<uint8_t> work_;  // the library's working memory, kept from band to band
};
