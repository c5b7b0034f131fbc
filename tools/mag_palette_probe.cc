// mag_palette_probe: how well the ways of fitting a palette for a MAG file
// keep a photograph. Decodes a JPEG plainly (the reference), then maps it
// to N colours (16: on the PC-9801's 4-bit levels) in several ways, and
// prints for each the PSNR against the reference, raw and after a 3x3 box
// on both (what the eye sees of a dither at a distance), the no-dither
// palette error, and the sizes of the mapped pixels as MAG (with the
// encoder's copy choice, and with the first match alone), GIF and PNG:
//
//   libjpeg 2-pass      the library's own two-pass quantizer: its median
//                       cut, then its Floyd-Steinberg to that palette
//   libjpeg mc+km, FS   buffered-image mode: the library's median cut as
//                       the start, refined by k-means over the picture's
//                       histogram, handed back with jpeg_new_colormap and
//                       mapped by the library's Floyd-Steinberg
//   plan (pxv -M)       plan_palette and the mapping as the MAG writer
//                       does it: candidates scored by their dither, held
//                       flat colours, every colour used, bands on threads
//   fit, FS             fit_palette (median cut and farthest-first starts,
//                       k-means) and PaletteMapper's Floyd-Steinberg
//   fit, no dither      the same palette, nearest colour
//   mc / ff start, FS   either start alone, refined, PaletteMapper
//   other               a P6 of the same picture mapped elsewhere (say
//                       ImageMagick's), given as the second argument, and
//   other's palette     its colours (on 4-bit levels for 16) with
//                       PaletteMapper, which tells palette from dither
//
// For the buffered-image run, jpeg_start_output makes the quantizer's
// histogram pass (its colour converter wrapped here to count the
// picture's colours as they pass) and the median cut; that pass is left
// unread, the refined palette is set with jpeg_new_colormap, and a second
// output pass maps to it.
//
// Usage: mag_palette_probe [-n COLOURS] [-o DIR] in.jpg [other.ppm]
//        mag_palette_probe -s picture.ppm...
//   -o DIR writes each mapping there as PPM, MAG and a palette strip.
//   -s     only the file sizes of pictures of at most 256 colours.
#define JPEG_INTERNALS
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include "common/error_reporter.h"
#include "tools/testcard.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/mag_encoder.h"
#include "viewer/palette/palette_fit.h"
#include "common/work_threads.h"

namespace {

struct Mapped {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint8_t> indexes;
  std::vector<PaletteColor> palette;
};

// --- Decoding ---------------------------------------------------------------

Image plain_decode(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) std::exit(2);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  Image image;
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.at(0, static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return image;
}

void read_mapped_rows(jpeg_decompress_struct& cinfo, Mapped& m) {
  m.width = static_cast<int>(cinfo.output_width);
  m.height = static_cast<int>(cinfo.output_height);
  m.indexes.resize(static_cast<size_t>(m.width) * m.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = m.indexes.data() + static_cast<size_t>(cinfo.output_scanline) * m.width;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
}

std::vector<PaletteColor> library_palette(const jpeg_decompress_struct& cinfo) {
  std::vector<PaletteColor> palette(static_cast<size_t>(cinfo.actual_number_of_colors));
  for (size_t i = 0; i < palette.size(); ++i)
    for (int c = 0; c < 3; ++c) palette[i][c] = cinfo.colormap[c][i];
  return palette;
}

void open_quantized(jpeg_decompress_struct& cinfo, jpeg_error_mgr& err, std::FILE* f, int colors,
                    bool buffered, J_DITHER_MODE dither) {
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.quantize_colors = TRUE;
  cinfo.two_pass_quantize = TRUE;
  cinfo.desired_number_of_colors = colors;
  cinfo.dither_mode = dither;
  cinfo.buffered_image = buffered ? TRUE : FALSE;
  cinfo.enable_external_quant = buffered ? TRUE : FALSE;
}

Mapped library_two_pass(const std::string& path, int colors) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  open_quantized(cinfo, err, f, colors, false, JDITHER_FS);
  jpeg_start_decompress(&cinfo);
  Mapped m;
  m.name = "libjpeg 2-pass";
  m.palette = library_palette(cinfo);
  read_mapped_rows(cinfo, m);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return m;
}

// The colour converter of the histogram pass, wrapped: the rows it makes
// are the picture's colours as the quantizer sees them.
struct HistogramTap {
  void (*convert)(j_decompress_ptr, JSAMPIMAGE, JDIMENSION, JSAMPARRAY, int) = nullptr;
  ColorHistogram* histogram = nullptr;
};
HistogramTap tap;

void counting_convert(j_decompress_ptr cinfo, JSAMPIMAGE in, JDIMENSION in_row, JSAMPARRAY out,
                      int rows) {
  tap.convert(cinfo, in, in_row, out, rows);
  if (tap.histogram != nullptr)
    for (int r = 0; r < rows; ++r) tap.histogram->add(out[r], cinfo->output_width);
}

// The buffered-image pipeline: histogram pass and the library's median
// cut, the palette refined, a mapping pass to it.
Mapped library_refined(const std::string& path, int colors, ColorHistogram& histogram) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  open_quantized(cinfo, err, f, colors, true, JDITHER_FS);
  jpeg_start_decompress(&cinfo);
  tap.convert = cinfo.cconvert->color_convert;
  cinfo.cconvert->color_convert = counting_convert;
  while (jpeg_consume_input(&cinfo) != JPEG_REACHED_EOI) {
  }
  tap.histogram = &histogram;
  jpeg_start_output(&cinfo, cinfo.input_scan_number);  // histogram pass, median cut
  tap.histogram = nullptr;
  std::vector<PaletteColor> palette = library_palette(cinfo);
  jpeg_finish_output(&cinfo);  // its mapping pass is not needed

  refine_palette(histogram, palette, colors <= 16);
  JSAMPARRAY map = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(palette.size()), 3);
  for (size_t i = 0; i < palette.size(); ++i)
    for (int c = 0; c < 3; ++c) map[c][i] = palette[i][c];
  cinfo.colormap = map;
  cinfo.actual_number_of_colors = static_cast<int>(palette.size());
  jpeg_new_colormap(&cinfo);
  jpeg_start_output(&cinfo, cinfo.input_scan_number);
  Mapped m;
  m.name = "libjpeg mc+km, FS";
  m.palette = palette;
  read_mapped_rows(cinfo, m);
  jpeg_finish_output(&cinfo);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return m;
}

Mapped mapped_with(const Image& image, const std::vector<PaletteColor>& palette, bool dither,
                   const std::string& name) {
  Mapped m;
  m.name = name;
  m.palette = palette;
  m.width = image.width;
  m.height = image.height;
  m.indexes.resize(static_cast<size_t>(m.width) * m.height);
  PaletteMapper mapper(palette, image.width, dither);
  for (int y = 0; y < image.height; ++y)
    mapper.map_row(image.at(0, y), m.indexes.data() + static_cast<size_t>(y) * m.width);
  return m;
}

// The MAG writer's way, on the cores.
Mapped planned(const Image& image, int colors) {
  WorkThreads threads(work_thread_count(64));
  const PalettePlan plan =
      plan_palette(image.pixels.data(), image.width, image.height, colors, colors <= 16, true, threads);
  Mapped m;
  m.name = "plan (pxv -M)";
  m.palette = plan.palette;
  m.width = image.width;
  m.height = image.height;
  PaletteMapper mapper(plan.palette, image.width, plan.dither);
  if (plan.dither) mapper.find_flat_colours(image.pixels.data(), image.pixels.size() / 3, threads);
  if (colors <= 16) mapper.use_every_colour(image.pixels.data(), image.height, threads);
  map_picture(mapper, image.pixels.data(), image.width, image.height, threads,
              [&](const uint8_t* row) { m.indexes.insert(m.indexes.end(), row, row + m.width); });
  return m;
}

// A P6 mapped elsewhere, its distinct colours as the palette.
Mapped from_image(const Image& image) {
  Mapped m;
  m.name = "other";
  m.width = image.width;
  m.height = image.height;
  std::map<uint32_t, uint8_t> seen;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      const uint32_t key = p[0] << 16 | p[1] << 8 | p[2];
      auto it = seen.find(key);
      if (it == seen.end()) {
        if (seen.size() == 256) std::exit(3);
        it = seen.emplace(key, static_cast<uint8_t>(seen.size())).first;
        m.palette.push_back({p[0], p[1], p[2]});
      }
      m.indexes.push_back(it->second);
    }
  return m;
}

// --- Measures ---------------------------------------------------------------

Image pixels_of(const Mapped& m) {
  Image image;
  image.width = m.width;
  image.height = m.height;
  for (uint8_t i : m.indexes) image.pixels.insert(image.pixels.end(), m.palette[i].begin(), m.palette[i].end());
  return image;
}

Image box3(const Image& in) {
  Image out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= in.width || yy >= in.height) continue;
            sum += in.at(xx, yy)[c];
            ++n;
          }
        out.at(x, y)[c] = static_cast<uint8_t>((sum + n / 2) / n);
      }
  return out;
}

double psnr(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.pixels.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct StringSink : MagByteSink {
  bool write(const uint8_t* bytes, size_t count) override {
    out.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  std::string out;
};

std::string mag_file(const Mapped& m, MagCopyChoice choice = MagCopyChoice::keep_actions,
                     std::string* breakdown = nullptr) {
  MagEncoderSettings s;
  s.colors = m.palette.size() <= 16 ? 16 : 256;
  s.width = m.width;
  s.height = m.height;
  s.choice = choice;
  for (size_t i = 0; i < m.palette.size(); ++i)
    for (int c = 0; c < 3; ++c) s.palette[i][c] = m.palette[i][c];
  MagEncoder encoder(s, {[](void*, const char* message) {
                           std::fprintf(stderr, "%s\n", message);
                           std::exit(1);
                         },
                         nullptr});
  for (int y = 0; y < m.height; ++y) encoder.write_row(m.indexes.data() + static_cast<size_t>(y) * m.width);
  StringSink sink;
  encoder.finish(sink);
  if (breakdown != nullptr) {
    char text[400];
    const uint64_t* w = encoder.words_by_nibble();
    uint64_t words = 0;
    for (int n = 0; n < 16; ++n) words += w[n];
    int at = std::snprintf(text, sizeof text, "flag B %llu, literals %llu bytes; copies %%:",
                           static_cast<unsigned long long>(encoder.flag_b_bytes()),
                           static_cast<unsigned long long>(2 * w[0]));
    for (int n = 1; n < 16; ++n) at += std::snprintf(text + at, sizeof text - at, " %d:%.1f", n, 100.0 * w[n] / words);
    *breakdown = text;
  }
  return sink.out;
}

long gif_size(const Mapped& m) {
  std::FILE* f = std::tmpfile();
  ErrorReporter errors;
  LzwCompressor lzw;
  lzw_open(lzw, f, errors);
  int bits = 1;
  while ((1 << bits) < static_cast<int>(m.palette.size())) ++bits;
  // Screen descriptor, table and image descriptor: 13 + 3 * 2^bits + 11.
  long size = 13 + 3 * (1L << bits) + 11 + 1;
  lzw_start(lzw, std::max(bits, 2) + 1);
  lzw_pixels(lzw, m.indexes.data(), static_cast<int32_t>(m.indexes.size()));
  lzw_finish(lzw);
  lzw_close(lzw);
  std::fflush(f);
  size += std::ftell(f);
  std::fclose(f);
  return size;
}

long png_size(const Mapped& m) {
  std::FILE* f = std::tmpfile();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  const int depth = m.palette.size() <= 16 ? 4 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(m.width), static_cast<png_uint_32>(m.height), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors;
  for (const PaletteColor& c : m.palette) colors.push_back({c[0], c[1], c[2]});
  png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
  png_write_info(png, info);
  if (depth == 4) png_set_packing(png);
  for (int y = 0; y < m.height; ++y)
    png_write_row(png, m.indexes.data() + static_cast<size_t>(y) * m.width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fflush(f);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

void report(const Mapped& m, const Image& reference, const Image& reference_box,
            const ColorHistogram& histogram, const std::string& out_dir) {
  const Image pixels = pixels_of(m);
  const std::string mag = mag_file(m);
  std::printf("%-26s %3zu colours  raw %5.2f dB  box %5.2f dB  palette err %7.2f  MAG %7zu (first match %7zu)  GIF %7ld  PNG %7ld\n",
              m.name.c_str(), m.palette.size(), psnr(pixels, reference), psnr(box3(pixels), reference_box),
              palette_error(histogram, m.palette), mag.size(), mag_file(m, MagCopyChoice::first_match).size(),
              gif_size(m), png_size(m));
  if (!out_dir.empty()) {
    std::string base = out_dir + "/" + m.name;
    for (char& c : base)
      if (c == ' ') c = '_';
    write_pnm(base + ".ppm", pixels);
    write_file(base + ".mag", mag);
    Image strip;
    strip.width = static_cast<int>(m.palette.size());
    strip.height = 1;
    for (const PaletteColor& c : m.palette) strip.pixels.insert(strip.pixels.end(), c.begin(), c.end());
    write_pnm(base + ".palette.ppm", strip);
  }
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int colors = 16, opt;
  std::string out_dir;
  bool sizes_only = false;
  while ((opt = getopt(argc, argv, "n:o:s")) != -1) {
    if (opt == 'n') colors = std::atoi(optarg);
    else if (opt == 'o') out_dir = optarg;
    else if (opt == 's') sizes_only = true;
    else return 2;
  }
  if (sizes_only) {
    for (int i = optind; i < argc; ++i) {
      const Mapped m = from_image(read_pnm(argv[i]));
      std::string breakdown;
      const size_t mag = mag_file(m, MagCopyChoice::keep_actions, &breakdown).size();
      std::printf("%-40s %3zu colours  MAG %7zu (first match %7zu)  GIF %7ld  PNG %7ld\n    %s\n", argv[i],
                  m.palette.size(), mag, mag_file(m, MagCopyChoice::first_match).size(),
                  gif_size(m), png_size(m), breakdown.c_str());
    }
    return 0;
  }
  if (optind >= argc) {
    std::fprintf(stderr, "usage: mag_palette_probe [-n COLOURS] [-o DIR] in.jpg [other.ppm]\n");
    return 2;
  }
  const std::string path = argv[optind];
  const bool pc98 = colors <= 16;
  const Image reference = plain_decode(path);
  const Image reference_box = box3(reference);

  ColorHistogram histogram;
  const Mapped refined = library_refined(path, colors, histogram);
  report(library_two_pass(path, colors), reference, reference_box, histogram, out_dir);
  report(refined, reference, reference_box, histogram, out_dir);

  auto start = std::chrono::steady_clock::now();
  ColorHistogram own;
  for (int y = 0; y < reference.height; ++y) own.add(reference.at(0, y), static_cast<size_t>(reference.width));
  const std::vector<PaletteColor> fitted = fit_palette(own, colors, pc98);
  const double fit_ms = milliseconds_since(start);
  start = std::chrono::steady_clock::now();
  const Mapped dithered = mapped_with(reference, fitted, true, "fit, FS");
  const double map_ms = milliseconds_since(start);
  report(planned(reference, colors), reference, reference_box, histogram, out_dir);
  report(dithered, reference, reference_box, histogram, out_dir);
  report(mapped_with(reference, fitted, false, "fit, no dither"), reference, reference_box, histogram, out_dir);
  using Start = std::vector<PaletteColor> (*)(const ColorHistogram&, int, double);
  const std::pair<const char*, Start> starts[] = {{"mc start, FS", median_cut_palette},
                                                  {"ff start, FS", farthest_first_palette}};
  for (const auto& [name, seed] : starts) {
    std::vector<PaletteColor> palette = seed(own, colors, 1);
    refine_palette(own, palette, pc98);
    report(mapped_with(reference, palette, true, name), reference, reference_box, histogram, out_dir);
  }
  if (optind + 1 < argc) {
    const Mapped other = from_image(read_pnm(argv[optind + 1]));
    report(other, reference, reference_box, histogram, out_dir);
    std::vector<PaletteColor> palette = other.palette;
    if (pc98)
      for (PaletteColor& c : palette)
        for (uint8_t& v : c) v = pc98_level(v);
    report(mapped_with(reference, palette, true, "other's palette, FS"), reference, reference_box, histogram, out_dir);
  }
  std::printf("fit (histogram, two starts, k-means): %.1f ms; mapping with FS: %.1f ms\n", fit_ms, map_ms);
  return 0;
}
