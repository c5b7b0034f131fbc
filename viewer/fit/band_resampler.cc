#include "viewer/fit/band_resampler.h"

#include <cmath>
#include <new>
#include <numbers>

namespace {
void* band_work(void* work, size_t size);
}

// The library asks for its working memory once a call; each resampler
// keeps one block and hands it out again, so that a band costs no fresh
// pages.
#define STBIR_MALLOC(size, context) band_work(context, size)
#define STBIR_FREE(pointer, context) ((void)(pointer), (void)(context))
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace {

// The library's filters are box, triangle, cubic B-spline, Catmull-Rom and
// Mitchell; a filter of one's own goes into its table of filters, as its
// documentation says. Lanczos-3 takes the place of the B-spline, which
// nothing here uses. A kernel is given distances in pixels of the lower
// resolution (the library scales them), whatever the direction.
constexpr stbir_filter lanczos3_filter = STBIR_FILTER_CUBICBSPLINE;
constexpr float lanczos3_support = 3;

float lanczos3_kernel(float x, float) {
  x = std::fabs(x);
  if (x >= lanczos3_support) return 0;
  if (x < 1e-6f) return 1;
  const float px = std::numbers::pi_v<float> * x;
  return lanczos3_support * std::sin(px) * std::sin(px / lanczos3_support) / (px * px);
}
float lanczos3_reach(float) { return lanczos3_support; }

void install_lanczos3() {
  // Once per process, before the first band; a static's initialisation
  // is safe when several workers come to it at once.
  static const bool installed = [] {
    stbir__filter_info_table[lanczos3_filter] = {lanczos3_kernel, lanczos3_reach};
    return true;
  }();
  (void)installed;
}

// The block grows to what the library asks; null, and the band fails,
// where there is no memory for it.
void* band_work(void* work, size_t size) {
  std::vector<uint8_t>& block = *static_cast<std::vector<uint8_t>*>(work);
  if (block.size() < size) {
    try {
      block.resize(size);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return block.data();
}

// The library's scale, as it forms it for a whole picture.
float scale_of(int32_t fitted, int32_t source) {
  return static_cast<float>(fitted) / static_cast<float>(source);
}

}  // namespace

RowSpan source_rows_for(const ResampleShape& shape, RowSpan fitted) {
  const double s = scale_of(shape.fitted.height, shape.source.height);
  // The filter reaches 3 pixels of the lower resolution each way.
  const double reach = lanczos3_support / (s < 1 ? s : 1);
  const double first = std::floor((fitted.first + 0.5) / s - reach - 0.5) - 1;
  const double end = std::ceil((fitted.end - 0.5) / s + reach - 0.5) + 2;
  return {first < 0 ? 0 : static_cast<int32_t>(first),
          end > shape.source.height ? shape.source.height : static_cast<int32_t>(end)};
}

bool BandResampler::resample(const ResampleShape& shape, RowSpan fitted, const uint8_t* rows,
                             size_t rows_stride, uint8_t* out, size_t out_stride) {
  install_lanczos3();
  const RowSpan source = source_rows_for(shape, fitted);
  const float sx = scale_of(shape.fitted.width, shape.source.width);
  const float sy = scale_of(shape.fitted.height, shape.source.height);
  // The band's first row lands at fitted.first of the whole: the library
  // puts source row i at i * scale - offset.
  const float offset = static_cast<float>(fitted.first) - static_cast<float>(source.first) * sy;
  return stbir_resize_subpixel(
             rows, shape.source.width, source.end - source.first, static_cast<int>(rows_stride),
             out, shape.fitted.width, fitted.end - fitted.first, static_cast<int>(out_stride),
             STBIR_TYPE_UINT8, shape.channels, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
             STBIR_EDGE_CLAMP, lanczos3_filter, lanczos3_filter,
             shape.srgb ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, &work_, sx, sy, 0,
             offset) != 0;
}
