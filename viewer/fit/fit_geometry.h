// The sizes of a fitted picture (-f): the picture inside the PC-9801's
// 640x400 screen as its monitor shows it, the shape kept to within a
// pixel, never enlarged; and, for a JPEG, the scaled decoding that comes
// before the filter.
#pragma once

#include <cstdint>

struct PictureSize {
  int32_t width;
  int32_t height;
};

inline constexpr PictureSize fit_screen = {640, 400};

// A pixel as the monitor shows it, width : height.
struct PixelShape {
  int16_t width;
  int16_t height;
};
inline constexpr PixelShape square_pixels = {1, 1};
// PC98_ASPECT=4:3: the 640x400 screen fills a 4:3 monitor, so a pixel is
// 480/400 = 1.2 times as tall as wide, and a fitted picture has 1/1.2 of
// the rows its shape would have in square pixels.
inline constexpr PixelShape tall_pixels = {5, 6};

// The size the upright picture takes on the screen. One already inside
// the screen stays as it is, on either monitor: it is a picture made for
// this screen. Otherwise the larger of the two sizes that fit is taken and
// the other side rounded to the nearest pixel (half up), at least 1.
PictureSize fitted_size(PictureSize picture, PixelShape shape);

// Scaled decoding, in eighths (libjpeg's scale_num over 8): the smallest
// scale at which the decoded picture is still at least twice the target
// each way, so that the filter has the detail it removes; 8 when none
// below full size is.
int16_t decoding_eighths(PictureSize picture, PictureSize target);
