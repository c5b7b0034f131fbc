/*
 * Paints a synthetic picture from pixel coordinates alone, so a given size and component count
 * yields the same samples again, and moves pictures to and from files. make_test_card takes an
 * unclamped RGB value for each pixel from card_pixel and converts it to gray, RGB or CMYK.
 * write_jpeg feeds the interleaved rows to libjpeg, while the PNM routines build or parse a whole
 * file as one string.
 */
#include "tools/testcard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <jpeglib.h>

namespace {

// Rounds first, then clamps, so 254.6 gives 255, 300 gives 255 and -3.2 gives 0.
uint8_t clamp8(double v) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

// Repeatable noise without a global generator.
uint32_t hash(uint32_t x, uint32_t y) {
  // Unsigned products wrap by design. The offset on y keeps pixel (0, 0) from hashing to 0, which
  // the mixing below would leave at 0.
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

void card_pixel(int x, int y, int w, int h, double rgb[3]) {
  // Pixel centres keep u and v strictly between 0 and 1: a width of 4 gives u = 0.125, 0.375,
  // 0.625 and 0.875.
  const double u = (x + 0.5) / w, v = (y + 0.5) / h;
  // Background: a slow hue sweep across, darkening downwards.
  const double pi = 3.14159265358979;
  double r = 128 + 100 * std::sin(2 * pi * u);
  double g = 128 + 100 * std::sin(2 * pi * u + 2.1);
  double b = 128 + 100 * std::sin(2 * pi * u + 4.2);
  const double shade = 0.55 + 0.45 * (1 - v);
  r *= shade, g *= shade, b *= shade;
  // Colour bars along the top eighth.
  if (v < 0.125) {
    static const int bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                   {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                   {0, 0, 255},     {0, 0, 0}};
    // u = 0.3 gives 2.4, so bar 2, cyan.
    const int* c = bars[std::min(7, static_cast<int>(u * 8))];
    r = c[0], g = c[1], b = c[2];
  } else if (v > 0.875) {
    // Gray ramp along the bottom eighth.
    r = g = b = 255 * u;
  } else {
    // Soft discs.
    const double cx[3] = {0.3, 0.5, 0.7}, cy[3] = {0.45, 0.6, 0.45};
    const double col[3][3] = {{230, 40, 40}, {40, 200, 60}, {50, 70, 230}};
    // Distances are measured in picture heights, which keeps the discs round: at 640x400 a dx of
    // 0.1 widths counts as 0.16.
    const double aspect = static_cast<double>(w) / h;
    for (int i = 0; i < 3; ++i) {
      const double dx = (u - cx[i]) * aspect, dy = v - cy[i];
      const double d = std::sqrt(dx * dx + dy * dy);
      // Opacity is 0.7 up to a distance of 0.18 and falls to 0 at 0.2, so 0.19 gives 0.35. Where
      // discs overlap, the later one is blended over the earlier.
      const double a = std::clamp((0.2 - d) / 0.02, 0.0, 1.0) * 0.7;
      r = r * (1 - a) + col[i][0] * a;
      g = g * (1 - a) + col[i][1] * a;
      b = b * (1 - a) + col[i][2] * a;
    }
    // A zone plate of fine detail in the right quarter.
    if (u > 0.8 && v > 0.2 && v < 0.5) {
      // Offsets are in pixels and the phase grows with their square, so the rings narrow outwards.
      // At a width of 640 the side edge lies 64 pixels from the centre, where the phase advances
      // by about 2.56 radians a pixel, still below pi.
      const double zx = (u - 0.9) * w, zy = (v - 0.35) * h;
      const double z = 128 + 110 * std::cos((zx * zx + zy * zy) * 0.02);
      r = g = b = z;
    }
  }
  // Film grain.
  const double n = static_cast<double>(hash(x, y) % 17) - 8;
  // One offset of -8 to 8 for all three channels changes brightness rather than hue. The sums can
  // leave 0..255, so the caller has to clamp.
  rgb[0] = r + n, rgb[1] = g + n, rgb[2] = b + n;
}

}  // namespace

// components must be 1, 3 or 4: the last branch writes four samples a pixel.
Image make_test_card(int width, int height, int components) {
  Image img;
  img.width = width;
  img.height = height;
  img.components = components;
  img.pixels.resize(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double rgb[3];
      card_pixel(x, y, width, height, rgb);
      uint8_t* p = img.at(x, y);
      if (components == 1) {
        p[0] = clamp8(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
      } else if (components == 3) {
        for (int c = 0; c < 3; ++c) p[c] = clamp8(rgb[c]);
      } else {
        // Black is what the strongest channel lacks, and the inks carry the rest: RGB (200, 100,
        // 50) gives K 55 and CMY (0, 100, 150). The 0.0 keeps k at 255 or less when grain makes
        // every channel negative.
        const double k = 255 - std::max({rgb[0], rgb[1], rgb[2], 0.0});
        for (int c = 0; c < 3; ++c) p[c] = clamp8(255 - rgb[c] - k);
        p[3] = clamp8(k);
      }
    }
  }
  return img;
}

// Returns false when the file cannot be opened or closed. A fatal libjpeg error goes to its
// standard handler, which prints a message and exits the process.
bool write_jpeg(const std::string& path, const Image& image,
                const JpegOptions& options) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = image.components;
  cinfo.in_color_space = image.components == 1   ? JCS_GRAYSCALE
                         : image.components == 4 ? JCS_CMYK
                                                 : JCS_RGB;
  // Needs in_color_space already set, and resets the other parameters, so the options are applied
  // after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  // Setting the colour space rewrites the component table, so it has to precede the sampling
  // factors.
  if (image.components == 4) jpeg_set_colorspace(&cinfo, JCS_CMYK);
  if (image.components != 1) {
    cinfo.comp_info[0].h_samp_factor = options.h_sampling;
    cinfo.comp_info[0].v_samp_factor = options.v_sampling;
    for (int c = 1; c < cinfo.num_components; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (options.progressive) jpeg_simple_progression(&cinfo);
  // libjpeg keeps only a pointer to this script, so the array must live until compression has
  // finished.
  jpeg_scan_info scans[4];
  if (options.scan_per_component) {
    for (int c = 0; c < cinfo.num_components; ++c) scans[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
    cinfo.scan_info = scans;
    cinfo.num_scans = cinfo.num_components;
  }
  cinfo.restart_in_rows = options.restart_rows;
  cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
  cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers are accepted only after jpeg_start_compress and before the first scanline.
  for (const std::string& body : options.app1)
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(body.data()),
                      static_cast<unsigned int>(body.size()));
  const size_t stride = static_cast<size_t>(image.width) * image.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library only reads the row; its row type just lacks const. jpeg_write_scanlines advances
    // next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

// The image must have 1 or 3 components, since anything but gray is labelled P6.
bool write_pnm(const std::string& path, const Image& image) {
  std::ostringstream out;
  out << (image.components == 1 ? "P5" : "P6") << "\n"
      << image.width << " " << image.height << "\n255\n";
  std::string bytes = out.str();
  bytes.append(image.pixels.begin(), image.pixels.end());
  return write_file(path, bytes);
}

Image parse_pnm(const std::string& bytes) {
  Image img;
  size_t pos = 0;
  // Skips white space and # comments, then reads a decimal number; -1 means no digit was found,
  // which differs from a written 0.
  auto number = [&]() -> long {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    long v = -1;
    while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
      v = (v < 0 ? 0 : v * 10) + (bytes[pos++] - '0');
    return v;
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
    return img;
  pos = 2;
  // Declarators are initialised left to right, which matches the order of the fields in the file.
  const long w = number(), h = number(), maxval = number();
  if (w <= 0 || h <= 0 || maxval != 255) return img;
  // Exactly one byte is skipped, because the first samples may themselves have the values of white
  // space or '#'.
  ++pos;  // the single white space after maxval
  const int comps = bytes[1] == '5' ? 1 : 3;
  const size_t size = static_cast<size_t>(w) * h * comps;
  // Bytes beyond the samples are ignored. The image is filled in only after this last check, so a
  // failure leaves it empty.
  if (bytes.size() < pos + size) return img;
  img.width = static_cast<int>(w);
  img.height = static_cast<int>(h);
  img.components = comps;
  img.pixels.assign(bytes.begin() + pos, bytes.begin() + pos + size);
  return img;
}

Image read_pnm(const std::string& path) { return parse_pnm(read_file(path)); }

// A file that cannot be opened gives an empty string, which parse_pnm turns into an empty image.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
