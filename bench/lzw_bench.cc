// lzw_bench: the GIF writer's LZW compressor alone, on the index rows that
// pxv -G would feed it. The JPEG is decoded and colour-mapped once into
// memory (libjpeg's one-pass map of 256 colours, Floyd-Steinberg dithered,
// as the viewer asks for it), then the rows are compressed again and again
// into a byte counter; the figure is input pixels (one byte each) per second.
//
//   lzw_bench [-g] [-s SECONDS] photo.jpg
//   -g: gray rows with the 256-entry gray table instead of colour indexes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "common/error_reporter.h"
#include "viewer/writers/gif_writer.h"

namespace {

struct IndexRows {
  int width = 0, height = 0, min_code_size = 8;
  std::vector<uint8_t> pixels;
};

IndexRows decode(const char* path, bool gray) {
  IndexRows rows;
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "lzw_bench: cannot open %s\n", path);
    std::exit(2);
  }
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.quantize_colors = gray ? FALSE : TRUE;
  cinfo.desired_number_of_colors = 256;
  cinfo.dither_mode = JDITHER_FS;
  cinfo.two_pass_quantize = FALSE;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 1) {
    std::fprintf(stderr, "lzw_bench: %s does not decode to one component\n", path);
    std::exit(1);
  }
  rows.width = static_cast<int>(cinfo.output_width);
  rows.height = static_cast<int>(cinfo.output_height);
  if (!gray) {
    int bits = 1;
    while ((1 << bits) < cinfo.actual_number_of_colors) ++bits;
    rows.min_code_size = bits < 2 ? 2 : bits;
  }
  rows.pixels.resize(static_cast<size_t>(rows.width) * rows.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rows.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * rows.width;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(in);
  return rows;
}

// A stdio stream that only counts what reaches it, so the sub-blocks take
// the same buffered path as in the writer.
long written = 0;
ssize_t count_bytes(void*, const char*, size_t size) {
  written += static_cast<long>(size);
  return static_cast<ssize_t>(size);
}

// One image's worth of compression; returns the bytes written.
long compress(const IndexRows& rows, LzwCompressor& lzw, std::FILE* out) {
  std::fflush(out);
  const long before = written;
  lzw_start(lzw, rows.min_code_size + 1);
  for (int y = 0; y < rows.height; ++y)
    lzw_pixels(lzw, rows.pixels.data() + static_cast<size_t>(y) * rows.width, rows.width);
  lzw_finish(lzw);
  std::fflush(out);
  return written - before;
}

}  // namespace

int main(int argc, char** argv) {
  bool gray = false;
  double seconds = 3;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-g") == 0) gray = true;
    else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    else path = argv[i];
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: lzw_bench [-g] [-s SECONDS] photo.jpg\n");
    return 2;
  }
  const IndexRows rows = decode(path, gray);

  std::FILE* out = fopencookie(nullptr, "wb", {nullptr, count_bytes, nullptr, nullptr});
  ErrorReporter errors;
  LzwCompressor lzw;
  lzw_open(lzw, out, errors);
  long bytes = compress(rows, lzw, out);  // warm-up, and the output size

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  int passes = 0;
  double elapsed = 0;
  do {
    compress(rows, lzw, out);
    ++passes;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < seconds);
  lzw_close(lzw);

  const double pixels = static_cast<double>(rows.pixels.size()) * passes;
  std::printf("lzw_bench: %dx%d %s, min code size %d, %ld bytes of LZW data (%.2f bits/pixel)\n",
              rows.width, rows.height, gray ? "gray" : "colour indexes", rows.min_code_size,
              bytes, 8.0 * bytes / rows.pixels.size());
  std::printf("lzw_bench: %d passes in %.2f s: %.1f MB/s of pixels in, %.1f ms per image\n",
              passes, elapsed, pixels / elapsed / 1e6, 1e3 * elapsed / passes);
  return 0;
}
