// The benchmark's floor: a JPEG decoder that leaves every step to libjpeg,
// its own inverse DCT and colour conversion included, with the settings pxv
// uses (accurate integer DCT, fancy upsampling, no block smoothing). With
// an output file it writes the same PPM/PGM file as pxv -P; without one it
// writes nothing, the floor of the screen displays. -q N has the library
// map colour pictures to N colours in one pass (Floyd-Steinberg), as it
// does for the 256-colour screen.
//
//   floor_decoder [-q colours] in.jpg [out.ppm]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s [-q colours] in.jpg [out.ppm]   (-q writes nothing)\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int colours = 0;
  int arg = 1;
  if (arg + 1 < argc && std::strcmp(argv[arg], "-q") == 0) {
    colours = std::atoi(argv[arg + 1]);
    arg += 2;
    if (colours < 2 || colours > 256) return usage(argv[0]);
  }
  const int files = argc - arg;
  if (files < 1 || files > 2 || (colours != 0 && files != 1)) return usage(argv[0]);
  const char* in_name = argv[arg];
  const char* out_name = files == 2 ? argv[arg + 1] : nullptr;

  std::FILE* in = std::fopen(in_name, "rb");
  std::FILE* out = in && out_name ? std::fopen(out_name, "wb") : nullptr;
  if (!in || (out_name && !out)) {
    std::fprintf(stderr, "%s: can't open %s\n", argv[0], in ? out_name : in_name);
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
  if (colours != 0 && !gray) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = colours;
    cinfo.two_pass_quantize = FALSE;
    cinfo.dither_mode = JDITHER_FS;
  }
  jpeg_start_decompress(&cinfo);

  if (out)
    std::fprintf(out, "%s\n%ld %ld\n255\n", gray ? "P5" : "P6",
                 static_cast<long>(cinfo.output_width), static_cast<long>(cinfo.output_height));
  // Batches of one MCU row, as pxv takes them.
  const int batch_rows = DCTSIZE * cinfo.max_v_samp_factor;
  const size_t row_bytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                               JPOOL_IMAGE, row_bytes, batch_rows);
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, batch_rows);
    if (out)
      for (JDIMENSION r = 0; r < got; ++r) std::fwrite(rows[r], 1, row_bytes, out);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (out && std::fclose(out) != 0) {
    std::fprintf(stderr, "%s: write error\n", argv[0]);
    return 1;
  }
  return 0;
}
