/*
 * Checks the converters against worked pixels, the integer formulas, the scalar forms and, for the
 * accurate family, libjpeg's own converter. The tests fill an Input, have convert() run one
 * variant into guarded Planes, and compare the resulting bytes. AVX2 forms take part only where
 * the processor has them, so a run elsewhere covers just what the scalar and SSE2 getters return.
 */
#include "viewer/ycc_rgb.h"

#include <gtest/gtest.h>

#define JPEG_INTERNALS
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::vector<const YccRgbVariant*> all_variants() {
  std::vector<const YccRgbVariant*> v = {&ycc_rgb_scalar(), &ycc_rgb_sse2()};
  if (ycc_rgb_avx2() != nullptr) v.push_back(ycc_rgb_avx2());
  return v;
}

std::vector<const YccRgbVariant*> accurate_variants() {
  std::vector<const YccRgbVariant*> v = {&ycc_rgb_accurate_scalar(), &ycc_rgb_accurate_sse2()};
  if (ycc_rgb_accurate_avx2() != nullptr) v.push_back(ycc_rgb_accurate_avx2());
  return v;
}

// Output rows with guard bytes on both sides, to catch stores outside the row.
struct Planes {
  static constexpr size_t guard = 64;
  explicit Planes(size_t width) : width(width) {
    for (auto& p : plane) p.assign(width + 2 * guard, 0x5a);
  }
  uint8_t* row(int c) { return plane[c].data() + guard; }
  // For width 7 a plane has 135 bytes: guards at 0 to 63 and 71 to 134, with the row between them.
  bool guards_intact() const {
    for (const auto& p : plane)
      for (size_t i = 0; i < guard; ++i)
        if (p[i] != 0x5a || p[guard + width + i] != 0x5a) return false;
    return true;
  }
  size_t width;
  std::vector<uint8_t> plane[3];
};

// The three rows must be equally long, as convert() takes the width from y alone.
struct Input {
  std::vector<uint8_t> y, cb, cr;
};

Planes convert(const YccRgbVariant& v, const Input& in) {
  Planes out(in.y.size());
  v.row(in.y.data(), in.cb.data(), in.cr.data(), out.row(0), out.row(1), out.row(2),
        static_cast<uint32_t>(in.y.size()));
  return out;
}

}  // namespace

TEST(YccRgb, KnownPixelsAtEveryPositionOfTheRow) {
  // The last case sits right at the clamp: Cb - 128 is -84 and Cr - 128 is -107, so the sums are
  // 2, 16402 and 140, which shift down to 0, 256 and 2.
  struct Case {
    int y, cb, cr;
    int r, g, b;
  } cases[] = {
      {255, 128, 128, 255, 255, 255},
      {0, 128, 128, 0, 0, 0},
      {128, 128, 255, 255, 37, 128},  // R is 307 before the clamp
      {128, 0, 0, 0, 255, 0},         // (-52, 264, -98) before the clamp
      {150, 44, 21, 0, 255, 2},
  };
  // Widths below, at and past the vector steps, so that each case passes
  // through the vector body, the overlapping last step and the scalar rows.
  for (const YccRgbVariant* v : all_variants()) {
    for (uint32_t width : {1u, 7u, 16u, 31u, 32u, 33u, 70u}) {
      for (const Case& c : cases) {
        Input in{std::vector<uint8_t>(width, 16), std::vector<uint8_t>(width, 128),
                 std::vector<uint8_t>(width, 128)};
        // Three shares no factor with 16, so in the 70-pixel row the set pixels reach every
        // position modulo 16. The grey 16 between them converts to itself, which exposes a result
        // stored in the wrong place.
        for (uint32_t x = 0; x < width; x += 3) {
          in.y[x] = static_cast<uint8_t>(c.y);
          in.cb[x] = static_cast<uint8_t>(c.cb);
          in.cr[x] = static_cast<uint8_t>(c.cr);
        }
        Planes out = convert(*v, in);
        ASSERT_TRUE(out.guards_intact()) << v->name << " width " << width;
        for (uint32_t x = 0; x < width; ++x) {
          const bool set = x % 3 == 0;
          ASSERT_EQ(out.row(0)[x], set ? c.r : 16) << v->name << " Y " << c.y << " x " << x;
          ASSERT_EQ(out.row(1)[x], set ? c.g : 16) << v->name << " Y " << c.y << " x " << x;
          ASSERT_EQ(out.row(2)[x], set ? c.b : 16) << v->name << " Y " << c.y << " x " << x;
        }
      }
    }
  }
}

TEST(YccRgb, EveryInputAgainstTheFormulaAndTheReference) {
  // All 2^24 pixels: for each Y one row of every (Cb, Cr).
  Input in{std::vector<uint8_t>(65536), std::vector<uint8_t>(65536), std::vector<uint8_t>(65536)};
  // The index is the colour pair: i = 11285 is 0x2c15, so Cb is 44 and Cr is 21.
  for (int i = 0; i < 65536; ++i) {
    in.cb[i] = static_cast<uint8_t>(i >> 8);
    in.cr[i] = static_cast<uint8_t>(i);
  }
  // Division truncates towards zero, so negative values need their magnitude rounded up to match
  // the shift: -3296 gives -(3359 / 64) = -52, where plain division would give -51.
  auto floor_div64 = [](int v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); };
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  for (int y = 0; y < 256; ++y) {
    std::fill(in.y.begin(), in.y.end(), static_cast<uint8_t>(y));
    Planes ref = convert(ycc_rgb_scalar(), in);
    // Only the 16 multiples of 17 check the formula on every pair; other Y values take each 97th,
    // 676 pixels a row. The variants are still compared with the reference on all pixels below.
    for (int i = 0; i < 65536; i += (y % 17 == 0 ? 1 : 97)) {
      const int cb = in.cb[i] - 128, cr = in.cr[i] - 128;
      ASSERT_EQ(ref.row(0)[i], clamp(floor_div64(64 * y + 90 * cr + 32)));
      ASSERT_EQ(ref.row(1)[i], clamp(floor_div64(64 * y - 22 * cb - 46 * cr + 32)));
      ASSERT_EQ(ref.row(2)[i], clamp(floor_div64(64 * y + 113 * cb + 32)));
    }
    for (const YccRgbVariant* v : all_variants()) {
      Planes out = convert(*v, in);
      // A plane includes its guard bytes, so this comparison covers them too.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out.plane[c], ref.plane[c]) << v->name << " Y " << y;
    }
  }
}

TEST(YccRgb, RandomRowsOfEveryWidth) {
  std::mt19937 rng(99);
  for (uint32_t width = 1; width <= 100; ++width) {
    Input in{std::vector<uint8_t>(width), std::vector<uint8_t>(width), std::vector<uint8_t>(width)};
    for (auto* row : {&in.y, &in.cb, &in.cr})
      for (auto& s : *row) s = static_cast<uint8_t>(rng());
    // Each family is held to its own scalar form, because the two scales round differently.
    for (const auto& [reference, variants] :
         {std::pair{&ycc_rgb_scalar(), all_variants()},
          std::pair{&ycc_rgb_accurate_scalar(), accurate_variants()}}) {
      Planes ref = convert(*reference, in);
      for (const YccRgbVariant* v : variants) {
        Planes out = convert(*v, in);
        ASSERT_TRUE(out.guards_intact()) << v->name << " width " << width;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(out.plane[c], ref.plane[c]) << v->name << " width " << width;
      }
    }
  }
}

// The library's own converter, as it stands ready once decompression of a
// YCbCr picture 4096 pixels wide has started, against each accurate form:
// row r holds Y = r / 16 and Cb from r % 16 and the column, Cr the
// column's low byte, so the 4096 rows hold every (Y, Cb, Cr) once.
TEST(YccRgb, AccurateFormsGiveTheLibrarysBytesForEveryColour) {
  constexpr JDIMENSION side = 4096, slack = 256;  // room for the library's vector stores
  jpeg_error_mgr err;
  jpeg_compress_struct out;
  out.err = jpeg_std_error(&err);
  jpeg_create_compress(&out);
  // Given a null buffer, jpeg_mem_dest allocates one that outlives the compressor. It serves as
  // the decompressor's source, so it is freed only at the very end.
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  jpeg_mem_dest(&out, &jpeg, &jpeg_size);
  out.image_width = side;
  out.image_height = 1;
  out.input_components = 3;
  out.in_color_space = JCS_RGB;
  // Reads in_color_space, so that must be set first; for RGB input it picks YCbCr as the stored
  // colour space.
  jpeg_set_defaults(&out);
  jpeg_start_compress(&out, TRUE);
  std::vector<JSAMPLE> grey(3 * side, 128);
  JSAMPROW grey_row = grey.data();
  jpeg_write_scanlines(&out, &grey_row, 1);
  jpeg_finish_compress(&out);
  jpeg_destroy_compress(&out);

  jpeg_decompress_struct in;
  in.err = jpeg_std_error(&err);
  jpeg_create_decompress(&in);
  jpeg_mem_src(&in, jpeg, jpeg_size);
  jpeg_read_header(&in, TRUE);
  ASSERT_EQ(in.jpeg_color_space, JCS_YCbCr);
  in.out_color_space = JCS_RGB;
  jpeg_start_decompress(&in);
  // The converter takes no width argument but uses the decompressor's output width, which is why
  // the picture is exactly as wide as the test rows. Reaching cconvert needs JPEG_INTERNALS.
  const auto library = in.cconvert->color_convert;

  std::vector<JSAMPLE> samples[3];
  for (auto& s : samples) s.assign(side + slack, 0);
  std::vector<JSAMPLE> rgb(3 * side + slack);
  for (JDIMENSION r = 0; r < side; ++r) {
    for (JDIMENSION x = 0; x < side; ++x) {
      // For r = 2053 and x = 1023, Y is 128, Cb is 5 << 4 | 3 = 83 and Cr is 255.
      samples[0][x] = static_cast<JSAMPLE>(r >> 4);
      samples[1][x] = static_cast<JSAMPLE>((r & 15) << 4 | x >> 8);
      samples[2][x] = static_cast<JSAMPLE>(x);
    }
    JSAMPROW rows[3] = {samples[0].data(), samples[1].data(), samples[2].data()};
    JSAMPARRAY components[3] = {&rows[0], &rows[1], &rows[2]};
    JSAMPROW rgb_row = rgb.data();
    library(&in, components, 0, &rgb_row, 1);
    const Input pixels{std::vector<uint8_t>(samples[0].begin(), samples[0].begin() + side),
                       std::vector<uint8_t>(samples[1].begin(), samples[1].begin() + side),
                       std::vector<uint8_t>(samples[2].begin(), samples[2].begin() + side)};
    for (const YccRgbVariant* v : accurate_variants()) {
      Planes planes = convert(*v, pixels);
      for (JDIMENSION x = 0; x < side; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(planes.row(c)[x], rgb[3 * x + c])
              << v->name << " Y " << int{samples[0][x]} << " Cb " << int{samples[1][x]}
              << " Cr " << int{samples[2][x]};
    }
  }
  // No scanline was read, and jpeg_finish_decompress would treat that as an error, so the
  // decompression is aborted instead.
  jpeg_abort_decompress(&in);
  jpeg_destroy_decompress(&in);
  std::free(jpeg);
}
