// The JPEG side of pxv -f, around libjpeg's reading of the header: the
// EXIF marker kept (only with -f; otherwise the library skips it, as it
// always has), and the scaled decoding that comes before the filter, down
// to the smallest size still twice the fitted one each way.
#pragma once

#include <cstdint>

#include "viewer/fit/fit_geometry.h"
#include "viewer/fit/picture_orientation.h"

struct jpeg_decompress_struct;

// Before jpeg_read_header: the library keeps the APP1 markers whole.
void jpeg_keep_exif(jpeg_decompress_struct* cinfo);

// What the fit of a JPEG is, once its header is read.
struct JpegFit {
  Orientation orientation;  // the first EXIF marker's; upright without one
  PictureSize fitted;       // upright, as the output is told
  int16_t eighths;          // the scaled decoding, scale_num over 8
  PictureSize decoded;      // the size the library's rows now have
};

// After jpeg_read_header, before jpeg_start_decompress: plans the fit for
// a monitor of this pixel shape and sets the library's scaling.
JpegFit jpeg_plan_fit(jpeg_decompress_struct* cinfo, PixelShape shape);
