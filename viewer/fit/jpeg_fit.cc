/*
 * Plans a JPEG's fit from its header. Saved markers give the orientation, the upright size gives
 * the fitted one, and that sets libjpeg's scale. The markers must be asked for before the header
 * is read, or the list is empty and the picture counts as upright.
 */
#include "viewer/fit/jpeg_fit.h"

#include <cstdio>
#include <jpeglib.h>

#include "viewer/fit/exif_orientation.h"

void jpeg_keep_exif(jpeg_decompress_struct* cinfo) {
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
}

namespace {

// Other APP1 markers (XMP) are not EXIF; the first EXIF one counts.
Orientation orientation_of_markers(const jpeg_decompress_struct* cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && is_exif_data(m->data, m->data_length))
      return exif_orientation(m->data, m->data_length);
  return Orientation::upright;
}

}  // namespace

JpegFit jpeg_plan_fit(jpeg_decompress_struct* cinfo, PixelShape shape) {
  JpegFit fit{};
  fit.orientation = orientation_of_markers(cinfo);
  const PictureSize stored{static_cast<int32_t>(cinfo->image_width),
                           static_cast<int32_t>(cinfo->image_height)};
  fit.fitted = fitted_size(turned_size(stored, fit.orientation), shape);
  // The decoder's rows are not turned yet, so the target is turned back to the stored order. A
  // 1200x1600 file turned right fits as 533x400, so its target is 400x533, and 6/8 (900x1200) is
  // the first scale at least twice that.
  fit.eighths = decoding_eighths(stored, turned_size(fit.fitted, fit.orientation));
  cinfo->scale_num = static_cast<unsigned int>(fit.eighths);
  cinfo->scale_denom = 8;
  jpeg_calc_output_dimensions(cinfo);
  fit.decoded = {static_cast<int32_t>(cinfo->output_width), static_cast<int32_t>(cinfo->output_height)};
  return fit;
}
