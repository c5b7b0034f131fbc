// The PNG benchmark's size peer: a P6 or P5 file (maxval 255) written as a
// PNG by libpng with every setting left at its default (adaptive filters,
// zlib's level 6), row by row. Whatever pxv -N's file is larger than this
// one is the cost of its chunked deflate.
//
//   png_floor in.ppm out.png
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_floor in.ppm out.png\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  int kind = 0, width = 0, height = 0, maxval = 0;
  if (in == nullptr || std::fscanf(in, "P%d %d %d %d", &kind, &width, &height, &maxval) != 4 ||
      (kind != 5 && kind != 6) || maxval != 255 || std::fgetc(in) == EOF) {
    std::fprintf(stderr, "png_floor: %s is no P5 or P6 file of maxval 255\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "png_floor: cannot write %s\n", argv[2]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "png_floor: libpng failed\n");
    return 1;
  }
  png_init_io(png, out);
  const int samples = kind == 6 ? 3 : 1;
  png_set_IHDR(png, info, width, height, 8, samples == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * samples);
  for (int y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row.size(), in) != row.size()) {
      std::fprintf(stderr, "png_floor: %s ends early\n", argv[1]);
      return 1;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0 ? 0 : 1;
}
