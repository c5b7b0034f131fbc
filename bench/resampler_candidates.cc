// The resamplers pxv -f could fit a picture with, side by side on the same
// input: a JPEG decoded as -f decodes it (libjpeg's scaled decoding down to
// the smallest size still twice the target), fitted to the target by each
// candidate in linear light, each written as PPM, with the best time of a
// few runs of the resampling alone on standard output:
//
//   stb-mitchell   stb_image_resize 0.97, its Mitchell filter, sRGB
//   stb-catmull    the same, its Catmull-Rom filter
//   stb-lanczos3   what pxv uses: the fit stage (viewer/fit/picture_fit) on
//                  one thread, the same library with Lanczos-3 in its
//                  filter table, in bands
//   pixman-srgb    pixman's separable convolution, Lanczos-3, on its sRGB
//                  format (one pass, 8-bit linear light inside)
//   pixman-float   the same in two passes through its float format
//
//   resampler_candidates [-s eighths] [-c candidate] in.jpg width height outdir [runs]
//
// -s decodes at eighths/8 in place of -f's scale (to see what the rule's
// "twice" buys), -c runs that candidate alone.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <pixman.h>

#include "common/error_reporter.h"
#include "common/run_arena.h"
#include "viewer/core/interleave.h"
#include "viewer/fit/fit_geometry.h"
#include "viewer/fit/picture_fit.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

Picture decode_for(const char* path, PictureSize target, int eighths) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::perror(path);
    std::exit(2);
  }
  jpeg_decompress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB;
  c.dct_method = JDCT_ISLOW;
  c.scale_num = static_cast<unsigned>(
      eighths != 0 ? eighths
                   : decoding_eighths({static_cast<int32_t>(c.image_width),
                                       static_cast<int32_t>(c.image_height)},
                                      target));
  c.scale_denom = 8;
  jpeg_start_decompress(&c);
  Picture p{static_cast<int>(c.output_width), static_cast<int>(c.output_height), {}};
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = &p.rgb[static_cast<size_t>(c.output_scanline) * p.width * 3];
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return p;
}

Picture stb(const Picture& in, int w, int h, stbir_filter filter) {
  Picture out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  stbir_resize(in.rgb.data(), in.width, in.height, 0, out.rgb.data(), w, h, 0, STBIR_TYPE_UINT8, 3,
               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filter, filter,
               STBIR_COLORSPACE_SRGB, nullptr);
  return out;
}

// As pxv resamples: the fit stage, all on this thread.
void take_rows(void* target, int16_t count, const RowBatch& rows) {
  Picture& out = *static_cast<Picture*>(target);
  for (int r = 0; r < count; ++r) {
    const size_t row = out.rgb.size();
    out.rgb.resize(row + static_cast<size_t>(out.width) * 3);
    interleave3(rows.component[0][r], rows.component[1][r], rows.component[2][r], &out.rgb[row],
                static_cast<uint32_t>(out.width));
  }
}

Picture pxv_stage(const Picture& in, int w, int h) {
  Picture out{w, h, {}};
  RunArena arena;
  ErrorReporter errors;
  PictureFit& fit = fit_open(arena, errors, {{in.width, in.height}, 3, true, Orientation::upright, {w, h}, 0},
                             {take_rows, &out});
  std::vector<uint8_t> planes[3];
  for (auto& p : planes) p.resize(static_cast<size_t>(in.width) * 16);
  for (int y = 0; y < in.height; y += 16) {
    const int count = std::min(16, in.height - y);
    uint8_t* rows[3][16];
    RowBatch batch{};
    for (int r = 0; r < count; ++r) {
      for (int c = 0; c < 3; ++c) rows[c][r] = planes[c].data() + static_cast<size_t>(r) * in.width;
      deinterleave3(&in.rgb[static_cast<size_t>(y + r) * in.width * 3], rows[0][r], rows[1][r], rows[2][r],
                    static_cast<uint32_t>(in.width));
    }
    for (int c = 0; c < 3; ++c) batch.component[c] = rows[c];
    fit_write_rows(fit, static_cast<int16_t>(count), batch);
  }
  fit_close(fit);
  return out;
}

// pixman: the filter for one pass, scaling by sx across and sy down (1:
// left as it is).
void set_filter(pixman_image_t* image, double sx, double sy) {
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
  pixman_image_set_transform(image, &t);
  int n = 0;
  const auto kernel = [](double s) { return s == 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_LANCZOS3; };
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), PIXMAN_KERNEL_IMPULSE,
      PIXMAN_KERNEL_IMPULSE, kernel(sx), kernel(sy), sx == 1 ? 0 : 4, sy == 1 ? 0 : 4);
  pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
  std::free(params);
  pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
}

Picture pixman(const Picture& in, int w, int h, bool two_passes) {
  std::vector<uint32_t> src(static_cast<size_t>(in.width) * in.height);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = 0xFF000000u | in.rgb[3 * i] << 16 | in.rgb[3 * i + 1] << 8 | in.rgb[3 * i + 2];
  std::vector<uint32_t> dst(static_cast<size_t>(w) * h);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8_sRGB, in.width, in.height, src.data(), in.width * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8_sRGB, w, h, dst.data(), w * 4);
  const double sx = static_cast<double>(in.width) / w, sy = static_cast<double>(in.height) / h;
  if (!two_passes) {
    set_filter(s, sx, sy);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
  } else {
    std::vector<float> across(static_cast<size_t>(w) * in.height * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_rgba_float, w, in.height,
                                                 reinterpret_cast<uint32_t*>(across.data()), w * 16);
    set_filter(s, sx, 1);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, m, 0, 0, 0, 0, 0, 0, w, in.height);
    set_filter(m, 1, sy);
    pixman_image_composite32(PIXMAN_OP_SRC, m, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(m);
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  Picture out{w, h, std::vector<uint8_t>(dst.size() * 3)};
  for (size_t i = 0; i < dst.size(); ++i) {
    out.rgb[3 * i] = static_cast<uint8_t>(dst[i] >> 16);
    out.rgb[3 * i + 1] = static_cast<uint8_t>(dst[i] >> 8);
    out.rgb[3 * i + 2] = static_cast<uint8_t>(dst[i]);
  }
  return out;
}

void write_ppm(const std::string& path, const Picture& p) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  std::fwrite(p.rgb.data(), 1, p.rgb.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  int eighths = 0;
  std::string only;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (std::string(argv[arg]) == "-s") eighths = std::atoi(argv[arg + 1]);
    if (std::string(argv[arg]) == "-c") only = argv[arg + 1];
  }
  if (argc - arg < 4) {
    std::fprintf(stderr, "usage: %s [-s eighths] [-c candidate] in.jpg width height outdir [runs]\n", argv[0]);
    return 2;
  }
  const int w = std::atoi(argv[arg + 1]), h = std::atoi(argv[arg + 2]);
  const std::string dir = argv[arg + 3];
  const int runs = argc - arg > 4 ? std::atoi(argv[arg + 4]) : 5;
  const Picture in = decode_for(argv[arg], {w, h}, eighths);
  const struct {
    const char* name;
    std::function<Picture()> resample;
  } candidates[] = {
      {"stb-mitchell", [&] { return stb(in, w, h, STBIR_FILTER_MITCHELL); }},
      {"stb-catmull", [&] { return stb(in, w, h, STBIR_FILTER_CATMULLROM); }},
      {"stb-lanczos3", [&] { return pxv_stage(in, w, h); }},
      {"pixman-srgb", [&] { return pixman(in, w, h, false); }},
      {"pixman-float", [&] { return pixman(in, w, h, true); }},
  };
  std::printf("decoded %dx%d\n", in.width, in.height);
  for (const auto& c : candidates) {
    if (!only.empty() && only != c.name) continue;
    double best = 1e30;
    Picture out;
    for (int i = 0; i < runs; ++i) {
      const auto start = std::chrono::steady_clock::now();
      out = c.resample();
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    write_ppm(dir + "/" + c.name + ".ppm", out);
    std::printf("%s %.1f\n", c.name, best);
  }
  return 0;
}
