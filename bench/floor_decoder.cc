// The benchmark's floor: a JPEG-to-PPM decoder that leaves every step to
// libjpeg, its own inverse DCT and colour conversion included, with the
// settings pxv uses (accurate integer DCT, fancy upsampling, no block
// smoothing), and writes the same PPM/PGM file as pxv -P.
//
//   floor_decoder in.jpg out.ppm
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s in.jpg out.ppm\n", argv[0]);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = in ? std::fopen(argv[2], "wb") : nullptr;
  if (!in || !out) {
    std::fprintf(stderr, "%s: can't open %s\n", argv[0], in ? argv[2] : argv[1]);
    return 2;
  }
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);

  std::fprintf(out, "%s\n%ld %ld\n255\n", gray ? "P5" : "P6",
               static_cast<long>(cinfo.output_width), static_cast<long>(cinfo.output_height));
  // Batches of one MCU row, as pxv takes them.
  const int batch_rows = DCTSIZE * cinfo.max_v_samp_factor;
  const size_t row_bytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                               JPOOL_IMAGE, row_bytes, batch_rows);
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, batch_rows);
    for (JDIMENSION r = 0; r < got; ++r) std::fwrite(rows[r], 1, row_bytes, out);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "%s: write error\n", argv[0]);
    return 1;
  }
  return 0;
}
