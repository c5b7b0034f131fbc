// The viewer's methods in libjpeg's tables. The library calls the inverse
// DCT once per block with the coefficients in natural order, still
// quantized; the method dequantizes, transforms, adds 128, clamps and stores
// the 8x8 samples. The colour converter takes the upsampled Y, Cb and Cr
// rows and writes either interleaved RGB rows, which the library's colour
// quantizer needs, or, for the viewer's planar row batches, three planes.
#include "viewer/fast_path.h"

#define JPEG_INTERNALS
#include <cstdio>
#include <jpeglib.h>

#include "viewer/core/interleave.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/idct.h"
#include "viewer/ycc_rgb.h"

namespace {

struct FastPathState {
  const IdctVariant* idct = nullptr;
  const YccRgbVariant* ycc = nullptr;
  std::ptrdiff_t plane_offset = 0;  // 0 while the output is interleaved
  JSAMPARRAY scratch = nullptr;     // R, G and B rows for interleaving
};
FastPathState state;

void inverse_dct(j_decompress_ptr, jpeg_component_info* compptr, JCOEFPTR coef_block,
                 JSAMPARRAY output_buf, JDIMENSION output_col) {
  const UINT16* quant = compptr->quant_table->quantval;
  if (fast_path == 1)
    state.idct->fast_samples(coef_block, quant, output_buf, output_col);
  else
    state.idct->long_samples(coef_block, quant, output_buf, output_col);
}

void ycc_rgb_fast(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                  JSAMPARRAY output_buf, int num_rows) {
  const JDIMENSION width = cinfo->output_width;
  const auto row = state.ycc->row;
  const std::ptrdiff_t offset = state.plane_offset;
  for (int i = 0; i < num_rows; ++i, ++input_row) {
    const JSAMPLE* y = input_buf[0][input_row];
    const JSAMPLE* cb = input_buf[1][input_row];
    const JSAMPLE* cr = input_buf[2][input_row];
    JSAMPLE* out = output_buf[i];
    if (offset != 0) {
      row(y, cb, cr, out, out + offset, out + 2 * offset, width);
      continue;
    }
    JSAMPLE* const* rgb = state.scratch;
    row(y, cb, cr, rgb[0], rgb[1], rgb[2], width);
    interleave3(rgb[0], rgb[1], rgb[2], out, width);
  }
}

bool converts_ycc_to_rgb(const jpeg_decompress_struct* cinfo) {
  return cinfo->jpeg_color_space == JCS_YCbCr && cinfo->out_color_space == JCS_RGB &&
         cinfo->num_components == 3 && cinfo->out_color_components == 3;
}

}  // namespace

void install_decoding_hooks(jpeg_decompress_struct* cinfo) {
  state = FastPathState{};
  state.idct = &idct_best();
  for (int ci = 0; ci < cinfo->num_components; ++ci) cinfo->idct->inverse_DCT[ci] = inverse_dct;

  if (fast_path == 1 && converts_ycc_to_rgb(cinfo)) {
    state.ycc = &ycc_rgb_best();
    state.scratch = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                JPOOL_IMAGE, cinfo->output_width, 3);
    cinfo->cconvert->color_convert = ycc_rgb_fast;
  }
}

bool write_planes(jpeg_decompress_struct* cinfo, std::ptrdiff_t plane_offset) {
  if (cinfo->cconvert->color_convert != ycc_rgb_fast || cinfo->quantize_colors) return false;
  state.plane_offset = plane_offset;
  return true;
}
