#include "encoder/planar_color.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/cpu_features.h"

namespace {

constexpr JDIMENSION side = 4096;  // side x side pixels hold every RGB value once

// Output planes of side rows.
struct Converted {
  std::vector<JSAMPLE> y, cb, cr;
  bool operator==(const Converted&) const = default;
};

Converted empty_planes(JDIMENSION width, JDIMENSION rows) {
  const size_t n = static_cast<size_t>(width) * rows;
  return {std::vector<JSAMPLE>(n), std::vector<JSAMPLE>(n), std::vector<JSAMPLE>(n)};
}

// Runs a colour converter over rows of width pixels: input row r starts at
// rows_start[r], output rows are packed.
void run_converter(void (*converter)(j_compress_ptr, JSAMPARRAY, JSAMPIMAGE, JDIMENSION, int),
                   j_compress_ptr cinfo, std::vector<JSAMPROW> input, JDIMENSION width,
                   Converted& out) {
  std::vector<JSAMPROW> planes[3];
  std::vector<JSAMPLE>* buffers[3] = {&out.y, &out.cb, &out.cr};
  for (int c = 0; c < 3; ++c)
    for (size_t r = 0; r < input.size(); ++r) planes[c].push_back(buffers[c]->data() + r * width);
  JSAMPARRAY image[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  converter(cinfo, input.data(), image, 0, static_cast<int>(input.size()));
}

// Every RGB value once, row r holding red r / 16, green from r % 16 and the
// column, blue the column's low byte.
uint8_t red_of(JDIMENSION r, JDIMENSION) { return static_cast<uint8_t>(r >> 4); }
uint8_t green_of(JDIMENSION r, JDIMENSION x) { return static_cast<uint8_t>((r & 15) << 4 | x >> 8); }
uint8_t blue_of(JDIMENSION, JDIMENSION x) { return static_cast<uint8_t>(x); }

// The same pixels as planar rows for planar_rgb_ycc.
std::vector<JSAMPLE> planar_rows(JDIMENSION width, JDIMENSION rows, JDIMENSION first_column) {
  std::vector<JSAMPLE> data(3 * static_cast<size_t>(width) * rows);
  for (JDIMENSION r = 0; r < rows; ++r) {
    JSAMPLE* row = data.data() + 3 * static_cast<size_t>(width) * r;
    for (JDIMENSION x = 0; x < width; ++x) {
      row[x] = red_of(r, x + first_column);
      row[width + x] = green_of(r, x + first_column);
      row[2 * width + x] = blue_of(r, x + first_column);
    }
  }
  return data;
}

Converted convert_planar(JDIMENSION width, JDIMENSION rows, JDIMENSION first_column = 0) {
  jpeg_compress_struct cinfo{};
  cinfo.image_width = width;
  std::vector<JSAMPLE> data = planar_rows(width, rows, first_column);
  std::vector<JSAMPROW> input;
  for (JDIMENSION r = 0; r < rows; ++r) input.push_back(data.data() + 3 * static_cast<size_t>(width) * r);
  Converted out = empty_planes(width, rows);
  run_converter(planar_rgb_ycc, &cinfo, input, width, out);
  return out;
}

struct Kernels : testing::Test {
  void TearDown() override { use_planar_kernel(best_planar_kernel()); }
};

}  // namespace

TEST_F(Kernels, ScalarGivesTheLibrarysValuesForEveryColour) {
  // The library's own converter, as it stands ready once compression has
  // started, on the same pixels interleaved.
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &memory, &size);
  cinfo.image_width = side;
  cinfo.image_height = side;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> interleaved(3 * static_cast<size_t>(side) * side);
  std::vector<JSAMPROW> input;
  for (JDIMENSION r = 0; r < side; ++r) {
    JSAMPLE* row = interleaved.data() + 3 * static_cast<size_t>(side) * r;
    for (JDIMENSION x = 0; x < side; ++x) {
      row[3 * x] = red_of(r, x);
      row[3 * x + 1] = green_of(r, x);
      row[3 * x + 2] = blue_of(r, x);
    }
    input.push_back(row);
  }
  Converted library = empty_planes(side, side);
  run_converter(cinfo.cconvert->color_convert, &cinfo, input, side, library);
  jpeg_destroy_compress(&cinfo);
  std::free(memory);

  use_planar_kernel(PlanarKernel::Scalar);
  EXPECT_TRUE(convert_planar(side, side) == library);
}

TEST_F(Kernels, VectorFormsMatchScalar) {
  use_planar_kernel(PlanarKernel::Scalar);
  const Converted expected = convert_planar(side, side);
  std::vector<PlanarKernel> kernels = {PlanarKernel::Sse2};
  if (cpu_has_avx2()) kernels.push_back(PlanarKernel::Avx2);
  for (PlanarKernel kernel : kernels) {
    use_planar_kernel(kernel);
    EXPECT_TRUE(convert_planar(side, side) == expected) << static_cast<int>(kernel);
    // Rows that are not a whole number of registers end in the scalar tail.
    for (JDIMENSION width : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 100u}) {
      const Converted short_rows = convert_planar(width, 16, 1000);
      for (JDIMENSION r = 0; r < 16; ++r)
        for (JDIMENSION x = 0; x < width; ++x) {
          const size_t at = r * width + x, full = r * side + 1000 + x;
          ASSERT_EQ(short_rows.y[at], expected.y[full]) << width;
          ASSERT_EQ(short_rows.cb[at], expected.cb[full]) << width;
          ASSERT_EQ(short_rows.cr[at], expected.cr[full]) << width;
        }
    }
  }
}
