// The viewer's methods in libjpeg's tables. The library calls the inverse
// DCT once per block with the coefficients in natural order, still
// quantized; the method dequantizes, transforms, adds 128, clamps and stores
// the 8x8 samples. The colour converter takes the upsampled Y, Cb and Cr
// rows and writes either interleaved RGB rows, which the library's colour
// quantizer needs, or, for the viewer's planar row batches, three planes.
// Under -K it converts with the library's own arithmetic, and only where it
// writes planes: the library's converter gives the same bytes interleaved.
#include "viewer/fast_path.h"

#define JPEG_INTERNALS
#include <cstdio>
#include <jpeglib.h>

#include "viewer/core/interleave.h"
#include "viewer/idct.h"
#include "viewer/ycc_rgb.h"

namespace {

// The inverse DCT's record in place of the library's, whose set-up for the
// pass has run by then. Its start_pass does nothing, so the method stays
// whatever passes follow (the library starts one per output pass, and the
// viewer's decoding has one).
struct FastIdct {
  jpeg_inverse_dct pub;  // first: the library's pointer is ours too
  // The variant's fast or long step, chosen once: the run's fast_path is
  // fixed before decoding starts.
  void (*samples)(const int16_t* coef, const uint16_t* quant, uint8_t* const* rows,
                  uint32_t column);
};

// The colour converter in the library's place, for YCbCr to RGB.
struct FastConverter {
  jpeg_color_deconverter pub;  // first, as above
  const YccRgbVariant* ycc;
  std::ptrdiff_t plane_offset;  // 0 while the output is interleaved
  JSAMPARRAY scratch;           // R, G and B rows for interleaving
};

void start_pass(j_decompress_ptr) {}

void inverse_dct(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                 JSAMPARRAY output_buf, JDIMENSION output_col) {
  reinterpret_cast<FastIdct*>(cinfo->idct)
      ->samples(coef_block, compptr->quant_table->quantval, output_buf, output_col);
}

// Both colour converters: the record says which conversion.
void convert_colours(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                     JSAMPARRAY output_buf, int num_rows) {
  const FastConverter& converter = *reinterpret_cast<FastConverter*>(cinfo->cconvert);
  const JDIMENSION width = cinfo->output_width;
  const auto row = converter.ycc->row;
  const std::ptrdiff_t offset = converter.plane_offset;
  for (int i = 0; i < num_rows; ++i, ++input_row) {
    const JSAMPLE* y = input_buf[0][input_row];
    const JSAMPLE* cb = input_buf[1][input_row];
    const JSAMPLE* cr = input_buf[2][input_row];
    JSAMPLE* out = output_buf[i];
    if (offset != 0) {
      row(y, cb, cr, out, out + offset, out + 2 * offset, width);
      continue;
    }
    JSAMPLE* const* rgb = converter.scratch;
    row(y, cb, cr, rgb[0], rgb[1], rgb[2], width);
    interleave3(rgb[0], rgb[1], rgb[2], out, width);
  }
}

// The fast path's conversion, and -K's (the library's arithmetic).
void ycc_rgb_fast(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                  JSAMPARRAY output_buf, int num_rows) {
  convert_colours(cinfo, input_buf, input_row, output_buf, num_rows);
}
void ycc_rgb_accurate(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                      JSAMPARRAY output_buf, int num_rows) {
  convert_colours(cinfo, input_buf, input_row, output_buf, num_rows);
}

bool converts_ycc_to_rgb(const jpeg_decompress_struct* cinfo) {
  return cinfo->jpeg_color_space == JCS_YCbCr && cinfo->out_color_space == JCS_RGB &&
         cinfo->num_components == 3 && cinfo->out_color_components == 3;
}

// The run's image pool: the library frees it when the image is done.
template <typename T>
T* image_record(jpeg_decompress_struct* cinfo) {
  return static_cast<T*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                    JPOOL_IMAGE, sizeof(T)));
}

// The viewer's inverse DCT makes 8x8 samples of a block. A scaled decoding
// (pxv -f) has the library make fewer, into rows sized for them: there
// its own inverse DCTs stay, for every component.
bool decodes_full_size(const jpeg_decompress_struct* cinfo) {
  for (int ci = 0; ci < cinfo->num_components; ++ci)
    if (cinfo->comp_info[ci].DCT_scaled_size != DCTSIZE) return false;
  return true;
}

void install_idct(jpeg_decompress_struct* cinfo, int16_t fast_path) {
  const IdctVariant& idct = idct_best();
  FastIdct* fast_idct = image_record<FastIdct>(cinfo);
  fast_idct->pub.start_pass = start_pass;
  for (int ci = 0; ci < MAX_COMPONENTS; ++ci)
    fast_idct->pub.inverse_DCT[ci] = ci < cinfo->num_components ? inverse_dct : nullptr;
  fast_idct->samples = fast_path == 1 ? idct.fast_samples : idct.long_samples;
  cinfo->idct = &fast_idct->pub;
}

}  // namespace

void install_decoding_hooks(jpeg_decompress_struct* cinfo, int16_t fast_path) {
  if (decodes_full_size(cinfo)) install_idct(cinfo, fast_path);

  if (converts_ycc_to_rgb(cinfo) && (fast_path == 1 || !cinfo->quantize_colors)) {
    FastConverter* converter = image_record<FastConverter>(cinfo);
    converter->pub.start_pass = start_pass;
    converter->pub.color_convert = fast_path == 1 ? ycc_rgb_fast : ycc_rgb_accurate;
    converter->ycc = fast_path == 1 ? &ycc_rgb_best() : &ycc_rgb_accurate_best();
    converter->plane_offset = 0;
    converter->scratch = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                     JPOOL_IMAGE, cinfo->output_width, 3);
    cinfo->cconvert = &converter->pub;
  }
}

bool write_planes(jpeg_decompress_struct* cinfo, std::ptrdiff_t plane_offset) {
  const auto convert = cinfo->cconvert->color_convert;
  if ((convert != ycc_rgb_fast && convert != ycc_rgb_accurate) || cinfo->quantize_colors)
    return false;
  reinterpret_cast<FastConverter*>(cinfo->cconvert)->plane_offset = plane_offset;
  return true;
}
