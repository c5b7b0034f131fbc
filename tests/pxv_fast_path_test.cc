// The fast decoding path end to end: JPEG files written straight from chosen
// DCT coefficients decode to exactly what the reference inverse DCT and
// colour conversion give, in every file structure the library decodes
// differently (so the installed methods are the ones that run, and stay
// installed); -K differs only where it should. Rows of any width decode
// alike.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>

#include <jpeglib.h>

#include "tests/support/test_support.h"
#include "viewer/idct.h"
#include "viewer/ycc_rgb.h"

namespace {

using Coefficients = std::array<int16_t, 64>;  // natural order
using Quant = std::array<uint16_t, 64>;

// A JPEG whose components are all sampled 1x1 and quantized with one table,
// written from its coefficients.
struct CoefficientJpeg {
  int width_blocks = 4, height_blocks = 2;
  int components = 1;                  // 1 gray, 3 YCbCr
  std::vector<Coefficients> blocks[3];  // row-major blocks of each component
  Quant quant{};

  enum Layout { Baseline, Progressive, ScanPerComponent, Restarts } layout = Baseline;
};

bool write_coefficient_jpeg(const std::string& path, const CoefficientJpeg& j) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 8 * j.width_blocks;
  c.image_height = 8 * j.height_blocks;
  c.input_components = j.components;
  c.in_color_space = j.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
  jpeg_set_defaults(&c);
  unsigned int table[64];
  for (int k = 0; k < 64; ++k) table[k] = j.quant[k];
  jpeg_add_quant_table(&c, 0, table, 100, FALSE);
  for (int ci = 0; ci < j.components; ++ci) {
    c.comp_info[ci].h_samp_factor = c.comp_info[ci].v_samp_factor = 1;
    c.comp_info[ci].quant_tbl_no = 0;
  }
  c.optimize_coding = TRUE;
  jpeg_scan_info scans[3];
  if (j.layout == CoefficientJpeg::Progressive) jpeg_simple_progression(&c);
  if (j.layout == CoefficientJpeg::ScanPerComponent) {
    for (int ci = 0; ci < j.components; ++ci)
      scans[ci] = {1, {ci, 0, 0, 0}, 0, 63, 0, 0};
    c.scan_info = scans;
    c.num_scans = j.components;
  }
  if (j.layout == CoefficientJpeg::Restarts) c.restart_interval = 1;

  jvirt_barray_ptr arrays[3];
  auto common = reinterpret_cast<j_common_ptr>(&c);
  for (int ci = 0; ci < j.components; ++ci)
    arrays[ci] = (*c.mem->request_virt_barray)(common, JPOOL_IMAGE, FALSE, j.width_blocks,
                                               j.height_blocks, 1);
  (*c.mem->realize_virt_arrays)(common);
  for (int ci = 0; ci < j.components; ++ci)
    for (int by = 0; by < j.height_blocks; ++by) {
      JBLOCKARRAY row = (*c.mem->access_virt_barray)(common, arrays[ci], by, 1, TRUE);
      for (int bx = 0; bx < j.width_blocks; ++bx) {
        const Coefficients& b = j.blocks[ci][by * j.width_blocks + bx];
        std::copy(b.begin(), b.end(), row[0][bx]);
      }
    }
  jpeg_write_coefficients(&c, arrays);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

using SampleKernel = void (*)(const int16_t*, const uint16_t*, uint8_t* const*, uint32_t);

// One component decoded by a reference kernel, as a plane of samples.
std::vector<uint8_t> reference_plane(const CoefficientJpeg& j, int ci, SampleKernel kernel) {
  const int width = 8 * j.width_blocks;
  std::vector<uint8_t> plane(static_cast<size_t>(width) * 8 * j.height_blocks);
  for (int by = 0; by < j.height_blocks; ++by) {
    uint8_t* rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = plane.data() + (8 * by + r) * width;
    for (int bx = 0; bx < j.width_blocks; ++bx)
      kernel(j.blocks[ci][by * j.width_blocks + bx].data(), j.quant.data(), rows, 8 * bx);
  }
  return plane;
}

// What pxv should write: the reference samples, gray tripled or converted
// by the reference colour conversion (the fast path's, or the library's).
Image reference_image(const CoefficientJpeg& j, SampleKernel kernel,
                      const YccRgbVariant& convert = ycc_rgb_scalar()) {
  Image img{8 * j.width_blocks, 8 * j.height_blocks, 3, {}};
  std::vector<uint8_t> p[3];
  for (int ci = 0; ci < j.components; ++ci) p[ci] = reference_plane(j, ci, kernel);
  img.pixels.resize(p[0].size() * 3);
  if (j.components == 1) {
    for (size_t i = 0; i < p[0].size(); ++i)
      img.pixels[3 * i] = img.pixels[3 * i + 1] = img.pixels[3 * i + 2] = p[0][i];
    return img;
  }
  std::vector<uint8_t> rgb[3];
  for (auto& plane : rgb) plane.resize(p[0].size());
  convert.row(p[0].data(), p[1].data(), p[2].data(), rgb[0].data(), rgb[1].data(), rgb[2].data(),
              static_cast<uint32_t>(p[0].size()));
  for (size_t i = 0; i < p[0].size(); ++i)
    for (int c = 0; c < 3; ++c) img.pixels[3 * i + c] = rgb[c][i];
  return img;
}

// The DC value whose flat block decodes to sample in both modes.
int16_t dc_for(int sample) {
  for (int dc = -1024; dc < 1024; ++dc) {
    Coefficients b{};
    b[0] = static_cast<int16_t>(dc);
    Quant q{};
    q.fill(1);
    uint8_t out[8][8];
    uint8_t* rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = out[r];
    idct_scalar().fast_samples(b.data(), q.data(), rows, 0);
    const int fast = out[3][3];
    idct_scalar().long_samples(b.data(), q.data(), rows, 0);
    if (fast == sample && out[3][3] == sample) return static_cast<int16_t>(dc);
  }
  return 0;
}

// Block 0: Y 150, Cb 44, Cr 21 (or gray 150). Block 1: DC 1500 in the first
// component, which would wrap in the 16-bit passes. Block 2: only (1,0) set, which
// sits at a different place in zigzag order. The rest: random coefficients.
CoefficientJpeg test_coefficients(int components) {
  CoefficientJpeg j;
  j.components = components;
  std::mt19937 rng(components);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  j.quant[0] = 1;
  for (int k = 1; k < 64; ++k) j.quant[k] = static_cast<uint16_t>(uniform(1, 12));
  const int flat[3] = {150, 44, 21};
  for (int ci = 0; ci < components; ++ci) {
    for (int i = 0; i < j.width_blocks * j.height_blocks; ++i) {
      Coefficients b{};
      if (i == 0) b[0] = dc_for(flat[ci]);
      if (i == 1 && ci == 0) b[0] = 1500;
      if (i == 2) b[8] = 60;
      if (i >= 3) {
        b[0] = static_cast<int16_t>(uniform(-600, 600));
        for (int k = 1; k < 64; ++k)
          if (uniform(0, 3) == 0) b[k] = static_cast<int16_t>(uniform(-40, 40) / (1 + k / 8));
      }
      j.blocks[ci].push_back(b);
    }
  }
  return j;
}

// How many blocks of a JPEG would wrap in the 16-bit passes.
int wrapping_blocks(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
  int count = 0;
  for (int ci = 0; ci < d.num_components; ++ci) {
    const jpeg_component_info& c = d.comp_info[ci];
    for (JDIMENSION by = 0; by < c.height_in_blocks; ++by) {
      JBLOCKARRAY row = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d),
                                                     arrays[ci], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < c.width_in_blocks; ++bx) {
        int16_t block[64];
        for (int k = 0; k < 64; ++k)
          block[k] = static_cast<int16_t>(row[0][bx][k] * c.quant_table->quantval[k]);
        count += fast_passes_wrap(block);
      }
    }
  }
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return count;
}

class PxvFastPath : public testing::Test {
 protected:
  Image decode(const std::string& jpeg, bool high_quality, bool gray = false) {
    std::vector<std::string> args = {pxv_path()};
    if (high_quality) args.push_back("-K");
    if (gray) args.push_back("-g");
    args.push_back(jpeg);
    args.push_back(dir.file("out.rgb"));
    RunResult r = run_program(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string fal = read_file(dir.file("out.fal"));
    int width = 0, height = 0;
    std::sscanf(fal.c_str() + fal.find('\n') + 1, "%d %d", &width, &height);
    return q0_image(read_file(dir.file("out.rgb")), width, height);
  }
  TempDir dir;
};

const char* layout_name(CoefficientJpeg::Layout l) {
  const char* names[] = {"baseline", "progressive", "scan per component", "restarts"};
  return names[l];
}

}  // namespace

TEST_F(PxvFastPath, DecodesExactlyAsTheReferenceInEveryFileLayout) {
  for (int components : {1, 3}) {
    for (auto layout : {CoefficientJpeg::Baseline, CoefficientJpeg::Progressive,
                        CoefficientJpeg::ScanPerComponent, CoefficientJpeg::Restarts}) {
      if (components == 1 && layout == CoefficientJpeg::ScanPerComponent) continue;
      SCOPED_TRACE(std::string(components == 1 ? "gray " : "colour ") + layout_name(layout));
      CoefficientJpeg j = test_coefficients(components);
      j.layout = layout;
      const std::string path = dir.file("c.jpg");
      ASSERT_TRUE(write_coefficient_jpeg(path, j));

      const Image fast = decode(path, false);
      const Image slow = decode(path, true);
      ASSERT_EQ(fast.width, 32);
      EXPECT_EQ(fast.pixels, reference_image(j, idct_scalar().fast_samples).pixels);
      // With -K, the library's own colour conversion.
      EXPECT_EQ(slow.pixels,
                reference_image(j, idct_scalar().long_samples, ycc_rgb_accurate_scalar()).pixels);

      // The DC that would wrap in the 16-bit passes: white in both modes
      // (it was black in the fast path).
      EXPECT_EQ(fast.at(12, 4)[0], 255);
      EXPECT_EQ(slow.at(12, 4)[0], 255);
      const uint8_t* p = fast.at(3, 3);
      const uint8_t* q = slow.at(3, 3);
      if (components == 3) {
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 255, 2}));
        EXPECT_EQ((std::array<int, 3>{q[0], q[1], q[2]}), (std::array<int, 3>{0, 255, 1}));
      } else {
        EXPECT_EQ(p[0], 150);
        EXPECT_EQ(q[0], 150);
      }
    }
  }
}

TEST_F(PxvFastPath, HighQualityModeChangesOnlyWhatItShould) {
  struct Case {
    int components;
    JpegOptions options;
    int most;  // largest difference between -K and the fast path
  } cases[] = {
      {1, {.quality = 90}, 0},  // nothing wraps: the same samples
      {1, {.quality = 50, .progressive = true}, 0},
      {3, {.quality = 90}, 1},  // 4:2:0: one step of colour conversion
      {3, {.quality = 75, .h_sampling = 1, .v_sampling = 1}, 1},
      {3, {.quality = 90, .h_sampling = 2, .v_sampling = 1, .restart_rows = 1}, 1},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("card.jpg");
    ASSERT_TRUE(write_jpeg(path, make_test_card(203, 117, c.components), c.options));
    const Image fast = decode(path, false);
    const Image slow = decode(path, true);
    ASSERT_EQ(fast.width, 203);
    EXPECT_EQ(max_difference(fast, slow), c.most) << c.components << " components";
  }
}

TEST_F(PxvFastPath, CoarselyQuantizedPhotoDecodesAsHighQualityMode) {
  // pxc -Q 1 scales the tables 50 times. Some blocks of the test card then
  // wrap in the 16-bit passes (white areas streaked with black, 255 levels
  // off); they take the 32-bit passes, so the picture is -K's but for the
  // colour conversion, and gray is -K's exactly.
  const std::string ppm = dir.file("card.ppm"), jpeg = dir.file("q1.jpg");
  ASSERT_TRUE(write_pnm(ppm, make_test_card(203, 117)));
  ASSERT_EQ(run_program({pxc_path(), "-Q", "1", ppm, jpeg}).status, 0);
  ASSERT_GT(wrapping_blocks(jpeg), 0);
  EXPECT_LE(max_difference(decode(jpeg, false), decode(jpeg, true)), 2);
  EXPECT_EQ(decode(jpeg, false, true).pixels, decode(jpeg, true, true).pixels);
}

// Rows wide enough that a batch (16 rows of three planes) passes 2 MiB
// decode as narrow ones: a picture that repeats every MCU (16 columns)
// decodes, away from its left and right MCUs, to the same pixels in every
// MCU, and its edges to those of a narrow picture of the same pattern.
TEST_F(PxvFastPath, WideRowsDecodeAsNarrowOnes) {
  constexpr int wide = 48000, narrow = 64, height = 16;
  const Image tile = make_test_card(16, height);
  auto repeated = [&](int width) {
    Image img{width, height, 3, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) std::copy_n(tile.at(x % 16, y), 3, img.at(x, y));
    return img;
  };
  for (bool high_quality : {false, true}) {
    SCOPED_TRACE(high_quality ? "-K" : "fast path");
    Image decoded[2];
    for (int i = 0; i < 2; ++i) {
      const std::string jpeg = dir.file("r.jpg"), ppm = dir.file("r.ppm");
      ASSERT_TRUE(write_jpeg(jpeg, repeated(i == 0 ? wide : narrow)));
      std::vector<std::string> args = {pxv_path(), "-P", jpeg, ppm};
      if (high_quality) args.insert(args.begin() + 1, "-K");
      ASSERT_EQ(run_program(args).status, 0);
      decoded[i] = read_pnm(ppm);
    }
    ASSERT_EQ(decoded[0].width, wide);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < wide; ++x) {
        const int at = x < 16 ? x : x >= wide - 16 ? x - (wide - narrow) : 16 + x % 16;
        ASSERT_TRUE(std::equal(decoded[0].at(x, y), decoded[0].at(x, y) + 3, decoded[1].at(at, y)))
            << "x " << x << " y " << y;
      }
  }
}
