// The floor of the encode benchmark: the pixels of a P6 file (maxval 255)
// handed to libjpeg directly, with the settings pxc uses (quality without
// the baseline ceiling, 2x2 luminance sampling, optional optimised tables).
// Whatever pxc spends beyond this is the cost of its own layers.
//
//   jpeg_floor [-o] [-Q quality] in.ppm out.jpg
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

bool read_header(std::FILE* in, int& width, int& height) {
  int maxval = 0;
  if (std::fscanf(in, "P6 %d %d %d", &width, &height, &maxval) != 3 || maxval != 255) return false;
  return std::fgetc(in) != EOF;  // the one white-space character before the data
}

}  // namespace

int main(int argc, char** argv) {
  bool optimize = false;
  int quality = 75;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "-o") == 0) optimize = true;
    else if (std::strcmp(argv[arg], "-Q") == 0 && arg + 1 < argc) quality = std::atoi(argv[++arg]);
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: jpeg_floor [-o] [-Q quality] in.ppm out.jpg\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[arg], "rb");
  std::FILE* out = std::fopen(argv[arg + 1], "wb");
  int width, height;
  if (in == nullptr || out == nullptr || !read_header(in, width, height)) {
    std::fprintf(stderr, "jpeg_floor: cannot read %s or write %s\n", argv[arg], argv[arg + 1]);
    return 1;
  }

  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, FALSE);
  cinfo.optimize_coding = optimize ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);

  const int group = 16;
  std::vector<JSAMPLE> rows(static_cast<size_t>(width) * 3 * group);
  std::vector<JSAMPROW> pointers(group);
  for (int r = 0; r < group; ++r) pointers[r] = rows.data() + static_cast<size_t>(r) * width * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int count = std::min<int>(group, cinfo.image_height - cinfo.next_scanline);
    const size_t got = std::fread(rows.data(), 1, static_cast<size_t>(width) * 3 * count, in);
    if (got < static_cast<size_t>(width) * 3 * count) {
      std::fprintf(stderr, "jpeg_floor: %s is short\n", argv[arg]);
      return 1;
    }
    jpeg_write_scanlines(&cinfo, pointers.data(), count);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(out) == 0 ? 0 : 1;
}
