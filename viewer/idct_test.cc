#include "viewer/idct.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>


namespace {

using Block = std::array<int16_t, 64>;
using Quant = std::array<uint16_t, 64>;

std::vector<const IdctVariant*> all_variants() {
  std::vector<const IdctVariant*> v = {&idct_scalar(), &idct_sse2()};
  if (idct_avx2() != nullptr) v.push_back(idct_avx2());
  return v;
}

Block with(std::initializer_list<std::pair<int, int>> elements) {
  Block b{};
  for (auto [index, value] : elements) b[index] = static_cast<int16_t>(value);
  return b;
}

Block filled(int value) {
  Block b;
  b.fill(static_cast<int16_t>(value));
  return b;
}

Block transformed(void (*f)(int16_t*), Block b) {
  f(b.data());
  return b;
}

struct Samples {
  std::array<uint8_t, 8 * 24> bytes;  // eight rows of 24, the block at column 8
  std::array<uint8_t*, 8> rows;
  Samples() {
    bytes.fill(0xa5);
    for (int r = 0; r < 8; ++r) rows[r] = bytes.data() + 24 * r;
  }
};

Samples samples_of(void (*f)(const int16_t*, const uint16_t*, uint8_t* const*, uint32_t),
                   const Block& coef, const Quant& quant) {
  Samples s;
  f(coef.data(), quant.data(), s.rows.data(), 8);
  return s;
}

Quant unit_quant() {
  Quant q;
  q.fill(1);
  return q;
}

// The 16-bit passes by hand, in the documented order.
Block sixteen_bit_passes(Block b) {
  for (int r = 0; r < 8; ++r) idct_row_fast(b.data() + 8 * r);
  for (int c = 0; c < 8; ++c) idct_column_fast(b.data() + c);
  return b;
}

Block row0(std::array<int, 8> values) {
  Block b{};
  for (int c = 0; c < 8; ++c) b[c] = static_cast<int16_t>(values[c]);
  return b;
}

// The values every variant must give, in both modes. Where only row 0 is
// known, the other rows are held to the reference by the comparison of
// variants below. sixteen_bit is what the 16-bit passes alone make of it.
struct KnownCase {
  const char* what;
  Block input;
  int known_rows;  // 8, or 1 for row 0 only
  Block want;
  Block sixteen_bit;
};

const KnownCase known_cases[] = {
    {"DC 64", with({{0, 64}}), 8, filled(8), filled(8)},
    {"DC -1024", with({{0, -1024}}), 8, filled(-132), filled(-132)},
    {"DC 1016", with({{0, 1016}}), 8, filled(131), filled(131)},
    {"DC 1", with({{0, 1}}), 8, filled(0), filled(0)},
    {"(0,1) = 100", with({{1, 100}}), 1, row0({18, 16, 9, 5, -4, -9, -16, -18}),
     row0({18, 16, 9, 5, -4, -9, -16, -18})},
    // 23 x 1500 and 23 x 1600 do not fit in 16 bits: the 16-bit passes
    // would wrap, so the block takes the 32-bit ones.
    {"DC 1500", with({{0, 1500}}), 8, filled(194), filled(-174)},
    {"x0 = x4 = 800", with({{0, 800}, {4, 800}}), 1, row0({207, 0, 0, 207, 207, 0, 0, 207}),
     row0({-161, 0, 0, -161, -161, 0, 0, -161})},
};

void expect_known(const Block& got, const Block& want, const KnownCase& k, const char* what) {
  for (int i = 0; i < 8 * k.known_rows; ++i)
    EXPECT_EQ(got[i], want[i]) << k.what << ' ' << what << " element " << i;
}

// Blocks for holding the variants against the reference: coefficient-like
// ones, sparse ones, full-range noise that wraps everywhere, blocks near the
// edge of the 16-bit range (one large value, or every row moderately full),
// and the extremes; with unit, small and full-range quantizers.
std::vector<std::pair<Block, Quant>> random_blocks() {
  std::mt19937 rng(1234);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::pair<Block, Quant>> cases;
  for (int i = 0; i < 8000; ++i) {
    Block b{};
    Quant q;
    const int kind = i % 8;
    const int scale = 1 << uniform(4, 11);  // for the blocks near the edge
    for (int k = 0; k < 64; ++k) {
      if (kind == 0) b[k] = static_cast<int16_t>(uniform(-1024, 1023) >> (k / 8));
      if (kind == 1) b[k] = static_cast<int16_t>(uniform(0, 7) == 0 ? uniform(-2047, 2047) : 0);
      if (kind == 2 || kind == 3) b[k] = static_cast<int16_t>(uniform(-32768, 32767));
      if (kind == 4 && k == 0) b[k] = static_cast<int16_t>(uniform(-32768, 32767));  // DC only
      if (kind == 5 && (k == 0 || uniform(0, 15) == 0)) b[k] = static_cast<int16_t>(uniform(-1500, 1500));
      if (kind == 6) b[k] = static_cast<int16_t>(k == 0 ? uniform(-1024, 1023) : uniform(-scale, scale) / 8);
      if (kind == 7 && k % 8 < 2) b[k] = static_cast<int16_t>(uniform(-scale, scale) / 4);
      q[k] = static_cast<uint16_t>(kind == 3 ? uniform(0, 65535) : kind == 2 || kind >= 5 ? 1 : uniform(1, 255));
    }
    cases.emplace_back(b, q);
  }
  for (int v : {-32768, 32767, -1, 1, 16384, -16384}) cases.emplace_back(filled(v), unit_quant());
  Block alternating;
  for (int k = 0; k < 64; ++k) alternating[k] = static_cast<int16_t>((k + k / 8) % 2 ? 32767 : -32768);
  cases.emplace_back(alternating, unit_quant());
  return cases;
}

}  // namespace

TEST(Idct, KnownBlocksThroughEveryVariant) {
  for (const KnownCase& k : known_cases) {
    expect_known(sixteen_bit_passes(k.input), k.sixteen_bit, k, "16-bit passes");
    for (const IdctVariant* v : all_variants()) {
      SCOPED_TRACE(v->name);
      expect_known(transformed(v->fast_block, k.input), k.want, k, "fast");
      expect_known(transformed(v->long_block, k.input), k.want, k, "-K");
    }
  }
}

TEST(Idct, FastPathKeepsThe16BitPassesWhereNothingWraps) {
  // Where no step of the 16-bit passes wraps they are the fast path's
  // result, as they always were; where one would, the block takes the 32-bit
  // passes. Both come to the 32-bit result, which -K gives.
  int wrapping = 0, not_wrapping = 0;
  for (const auto& [block, quant] : random_blocks()) {
    const Block fast = transformed(idct_scalar().fast_block, block);
    if (fast_passes_wrap(block.data())) {
      ++wrapping;
    } else {
      ++not_wrapping;
      ASSERT_EQ(fast, sixteen_bit_passes(block));
    }
    ASSERT_EQ(fast, transformed(idct_scalar().long_block, block));
  }
  EXPECT_GT(wrapping, 2000);
  EXPECT_GT(not_wrapping, 2000);
}

TEST(Idct, WrapsAreFoundAtEveryStep) {
  struct Case {
    const char* what;
    Block input;
    bool wraps;
  } cases[] = {
      {"DC 1423: 23 x 1423 + 32 fits", with({{0, 1423}}), false},
      {"DC 1424: 23 x 1424 fits, + 32 does not", with({{0, 1424}}), true},
      {"DC 1425: 23 x 1425 does not fit", with({{0, 1425}}), true},
      {"x0 + x4 past 32767", with({{0, 32000}, {4, 1000}}), true},
      {"12 x2 - 30 x6 past -32768", with({{2, -1000}, {6, 700}}), true},
      {"8 a past 32767 in the odd part", with({{1, 1100}}), true},
      {"(0,1) = 800 fits everywhere", with({{1, 800}}), false},
      // Rows 0, 2 and 4 each give 500 everywhere; 23 x 1000 + 30 x 500
      // does not fit in a column.
      {"rows fit, the columns do not", with({{0, 1391}, {16, 1391}, {32, 1391}}), true},
      {"rows and columns fit", with({{0, 1391}, {16, 1391}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(fast_passes_wrap(c.input.data()), c.wraps) << c.what;
}

TEST(Idct, InverseDctBlockGivesThe32BitResultInBothModes) {
  for (int16_t mode : {1, 0, 2}) {  // anything but 1 is high quality
    Block b = with({{0, 1500}});
    inverse_dct_block(b.data(), mode);
    EXPECT_EQ(b, filled(194)) << "fast_path " << mode;
    b = with({{0, 64}});
    inverse_dct_block(b.data(), mode);
    EXPECT_EQ(b, filled(8)) << "fast_path " << mode;
  }
}

TEST(Idct, SamplesAreDequantizedClampedAndStoredInPlace) {
  struct Case {
    const char* what;
    Block coef;
    Quant quant;
    int sample;  // everywhere in the block, in both modes
  } cases[] = {
      {"DC 64", with({{0, 64}}), unit_quant(), 136},
      {"DC 2 x 32", with({{0, 2}}), [] { auto q = unit_quant(); q[0] = 32; return q; }(), 136},
      {"DC -1024 clamps to 0", with({{0, -1024}}), unit_quant(), 0},
      {"DC 1016 clamps to 255", with({{0, 1016}}), unit_quant(), 255},
      // 750 x 2 fits, 23 x 1500 does not: the 32-bit passes give 194.
      {"DC 750 x 2", with({{0, 750}}), [] { auto q = unit_quant(); q[0] = 2; return q; }(), 255},
      // 16384 x 4 is 65536, 0 in 16 bits: the coefficient block is 16 bits
      // wide in both modes, so the product wraps before the transform.
      {"product wraps to 0", with({{0, 16384}}), [] { auto q = unit_quant(); q[0] = 4; return q; }(), 128},
  };
  for (const IdctVariant* v : all_variants()) {
    for (const Case& c : cases) {
      for (bool fast : {true, false}) {
        const Samples s = samples_of(fast ? v->fast_samples : v->long_samples, c.coef, c.quant);
        for (int r = 0; r < 8; ++r)
          for (int x = 0; x < 24; ++x) {
            const int want = x >= 8 && x < 16 ? c.sample : 0xa5;
            ASSERT_EQ(s.rows[r][x], want) << v->name << ' ' << c.what << (fast ? " fast" : " -K")
                                          << " row " << r << " x " << x;
          }
      }
    }
  }
}

TEST(Idct, VectorVariantsMatchTheReferenceBitForBit) {
  const auto cases = random_blocks();
  const IdctVariant& ref = idct_scalar();
  for (const IdctVariant* v : all_variants()) {
    if (v == &ref) continue;
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto& [coef, quant] = cases[i];
      ASSERT_EQ(transformed(v->fast_block, coef), transformed(ref.fast_block, coef)) << v->name << " case " << i;
      ASSERT_EQ(transformed(v->long_block, coef), transformed(ref.long_block, coef)) << v->name << " case " << i;
      ASSERT_EQ(samples_of(v->fast_samples, coef, quant).bytes,
                samples_of(ref.fast_samples, coef, quant).bytes) << v->name << " case " << i;
      ASSERT_EQ(samples_of(v->long_samples, coef, quant).bytes,
                samples_of(ref.long_samples, coef, quant).bytes) << v->name << " case " << i;
    }
  }
}
