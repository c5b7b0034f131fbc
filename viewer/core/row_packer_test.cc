#include "viewer/core/row_packer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A batch of two rows, 20 pixels wide (past one 16-pixel vector step):
// component c of pixel x in row r is 100 c + 10 r + x; as colour indexes,
// component 0 picks entries of a map whose component c at index i is
// 200 + c - i.
struct Fixture {
  static constexpr int width = 20;
  std::vector<uint8_t> planes[3][2];
  uint8_t* rows[3][2];
  std::vector<uint8_t> map_values[3];
  uint8_t* map[3];
  RowBatch batch{};

  Fixture() {
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < width; ++x) planes[c][r].push_back(static_cast<uint8_t>(100 * c + 10 * r + x));
        rows[c][r] = planes[c][r].data();
      }
      batch.component[c] = rows[c];
      for (int i = 0; i < 256; ++i) map_values[c].push_back(static_cast<uint8_t>(200 + c - i));
      map[c] = map_values[c].data();
    }
  }
};

std::vector<int> packed(RowPacker& packer, const RowBatch& batch, int r) {
  const uint8_t* row = packer.pack(batch, r);
  return std::vector<int>(row, row + packer.row_bytes());
}

}  // namespace

TEST(RowPacker, EveryFormOfTheWriters) {
  struct Case {
    const char* what;
    bool mapped;
    SampleOrder order;
    // Sample s of pixel x in row r, from component, row and pixel.
    int (*expected)(int s, int r, int x);
  } cases[] = {
      {"gray", false, one_sample, [](int, int r, int x) { return 10 * r + x; }},
      {"RGB", false, rgb_order, [](int s, int r, int x) { return 100 * s + 10 * r + x; }},
      {"BGR", false, bgr_order, [](int s, int r, int x) { return 100 * (2 - s) + 10 * r + x; }},
      {"gray as RGB", false, gray_as_rgb, [](int, int r, int x) { return 10 * r + x; }},
      {"mapped gray", true, one_sample, [](int, int r, int x) { return (200 - 10 * r - x) & 255; }},
      {"mapped RGB", true, rgb_order, [](int s, int r, int x) { return (200 + s - 10 * r - x) & 255; }},
      {"mapped, one map component", true, gray_as_rgb,
       [](int, int r, int x) { return (200 - 10 * r - x) & 255; }},
  };
  Fixture f;
  for (const Case& c : cases) {
    RowPacker packer;
    if (c.mapped)
      packer.use_map(Fixture::width, c.order, f.map);
    else
      packer.use_planes(Fixture::width, c.order);
    ASSERT_EQ(packer.row_bytes(), static_cast<size_t>(Fixture::width * c.order.samples)) << c.what;
    for (int r = 0; r < 2; ++r) {
      std::vector<int> want;
      for (int x = 0; x < Fixture::width; ++x)
        for (int s = 0; s < c.order.samples; ++s) want.push_back(c.expected(s, r, x));
      EXPECT_EQ(packed(packer, f.batch, r), want) << c.what << ", row " << r;
    }
  }
}

TEST(RowPacker, OneComponentAsItIsIsTheBatchsOwnRow) {
  Fixture f;
  RowPacker packer;
  packer.use_planes(Fixture::width, one_sample);
  EXPECT_EQ(packer.pack(f.batch, 1), f.rows[0][1]);
}
