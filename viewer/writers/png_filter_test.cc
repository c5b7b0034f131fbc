// The PNG row coder against libpng itself: the rows it codes, filter bytes
// and all, are the image data libpng writes with its default settings for
// the same pixels (gray, RGB, palette indexes at every depth), and the
// vector code gives the plain code's bytes.
#include "viewer/writers/png_filter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Pixels of a picture as given to either coder: a byte a sample or index.
struct Picture {
  int32_t width, height;
  int16_t samples;    // 1 or 3; palette pictures have 1
  int16_t bit_depth;  // 8, or an index depth
  Bytes pixels;
};

void append(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// The file libpng writes for the picture with its defaults.
Bytes libpng_file(const Picture& p) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, append, nullptr);
  const bool palette = p.bit_depth < 8 || p.samples == 0;
  const int type = palette ? PNG_COLOR_TYPE_PALETTE
                           : p.samples == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, p.width, p.height, p.bit_depth, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256] = {};
  if (palette) png_set_PLTE(png, info, colours, 1 << p.bit_depth);
  png_write_info(png, info);
  if (palette && p.bit_depth < 8) png_set_packing(png);
  const size_t row = static_cast<size_t>(p.width) * (p.samples == 3 ? 3 : 1);
  for (int32_t y = 0; y < p.height; ++y)
    png_write_row(png, p.pixels.data() + static_cast<size_t>(y) * row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// The IDAT chunks of a file, joined and inflated.
Bytes image_data(const Bytes& file) {
  Bytes deflated;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT")
      deflated.insert(deflated.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
    at += 12 + length;
  }
  Bytes out(1 << 20);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, deflated.data(), deflated.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}

using Coder = void (*)(const void*, const uint8_t*, const uint8_t*, uint8_t*);

// The picture's rows through the coder, each row with the 16 zero bytes
// before it that the coder may read.
Bytes coded_rows(const Picture& p, Coder coder) {
  const PngRowForm form = p.bit_depth < 8 || p.samples == 0
                              ? png_index_rows(p.width, p.bit_depth)
                              : png_sample_rows(p.width, p.height, p.samples);
  const size_t stride = 16 + form.row_bytes;
  Bytes rows(stride * (p.height + 1), 0);
  for (int32_t y = 0; y < p.height; ++y)
    std::copy_n(p.pixels.begin() + y * form.row_bytes, form.row_bytes,
                rows.begin() + (y + 1) * stride + 16);
  const size_t coded = png_coded_bytes(form);
  Bytes out(coded * p.height);
  for (int32_t y = 0; y < p.height; ++y)
    coder(&form, rows.data() + (y + 1) * stride + 16, rows.data() + y * stride + 16,
          out.data() + y * coded);
  return out;
}

enum class Pattern { noise, gradient, flat, stripes, mixed };

// Pixels whose rows favour different filters: noise (None), smooth ramps
// (Sub, Up, Average, Paeth), flat areas, vertical stripes (Up), and a
// mix that changes from row to row.
Picture picture(int32_t width, int32_t height, int16_t samples, Pattern pattern,
                int16_t bit_depth = 8) {
  Picture p{width, height, samples, bit_depth, {}};
  std::mt19937 random(width * 131 + height);
  const int top = (1 << bit_depth) - 1;
  const int per_pixel = samples == 3 ? 3 : 1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < per_pixel; ++c) {
        int v = 0;
        switch (pattern) {
          case Pattern::noise: v = static_cast<int>(random() % (top + 1)); break;
          case Pattern::gradient: v = (3 * x + 5 * y + 40 * c) & top; break;
          case Pattern::flat: v = (c * 70 + 30) & top; break;
          case Pattern::stripes: v = ((x / 3) % 2) * 200 & top; break;
          case Pattern::mixed:
            v = y % 3 == 0 ? static_cast<int>(random() % (top + 1))
                           : ((x * y) / 7 + c * 20 + static_cast<int>(random() % 3)) & top;
        }
        p.pixels.push_back(static_cast<uint8_t>(v));
      }
  return p;
}

TEST(PngFilter, CodesTheRowsLibpngDeflates) {
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {5, 5}, {33, 17}, {100, 40}, {6, 70}};
  for (int16_t samples : {1, 3})
    for (const auto& size : sizes)
      for (Pattern pattern : {Pattern::noise, Pattern::gradient, Pattern::flat, Pattern::stripes,
                              Pattern::mixed}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " samples "
                                        << samples << " pattern " << static_cast<int>(pattern));
        const Picture p = picture(size.width, size.height, samples, pattern);
        const Bytes expected = image_data(libpng_file(p));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(coded_rows(p, png_code_row), expected);
        EXPECT_EQ(coded_rows(p, png_code_row_scalar), expected);
      }
}

TEST(PngFilter, PacksIndexesAsLibpngDoes) {
  for (int16_t depth : {1, 2, 4, 8})
    for (int32_t width : {1, 3, 7, 8, 9, 31}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " width " << width);
      Picture p = picture(width, 4, 0, Pattern::noise, depth);
      EXPECT_EQ(coded_rows(p, png_code_row), image_data(libpng_file(p)));
    }
}

TEST(PngFilter, VectorCodeMatchesPlainCode) {
  std::mt19937 random(7);
  for (int16_t samples : {1, 3})
    for (int32_t width = 1; width <= 70; ++width) {
      // Rows of every kind of byte: noise, runs and steps near 0 and 255,
      // where the signed reading and the Paeth ties turn.
      Picture p{width, 6, samples, 8, {}};
      for (int32_t i = 0; i < width * samples * p.height; ++i) {
        const unsigned r = random();
        p.pixels.push_back(static_cast<uint8_t>(r % 4 == 0 ? r >> 8 : (r % 4 == 1 ? 255 - (r >> 8) % 3 : (r >> 8) % 4)));
      }
      SCOPED_TRACE(testing::Message() << "width " << width << " samples " << samples);
      EXPECT_EQ(coded_rows(p, png_code_row), coded_rows(p, png_code_row_scalar));
    }
}

}  // namespace
