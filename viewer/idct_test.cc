#include "viewer/idct.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "viewer/core/viewer_settings.h"

namespace {

using Block = std::array<int16_t, 64>;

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
                   const Block& coef, const std::array<uint16_t, 64>& quant) {
  Samples s;
  f(coef.data(), quant.data(), s.rows.data(), 8);
  return s;
}

std::array<uint16_t, 64> unit_quant() {
  std::array<uint16_t, 64> q;
  q.fill(1);
  return q;
}

// The values every variant must give. Where only row 0 is known, the other
// rows are held to the reference by the comparison of variants below.
struct KnownCase {
  const char* what;
  Block input;
  int known_rows;  // 8, or 1 for row 0 only
  Block fast;
  Block slow;  // -K
};

Block row0(std::array<int, 8> values) {
  Block b{};
  for (int c = 0; c < 8; ++c) b[c] = static_cast<int16_t>(values[c]);
  return b;
}

const KnownCase known_cases[] = {
    {"DC 64", with({{0, 64}}), 8, filled(8), filled(8)},
    {"DC -1024", with({{0, -1024}}), 8, filled(-132), filled(-132)},
    {"DC 1016", with({{0, 1016}}), 8, filled(131), filled(131)},
    {"DC 1", with({{0, 1}}), 8, filled(0), filled(0)},
    {"(0,1) = 100", with({{1, 100}}), 1, row0({18, 16, 9, 5, -4, -9, -16, -18}),
     row0({18, 16, 9, 5, -4, -9, -16, -18})},
    // 23 x 1500 and 23 x 1600 do not fit in 16 bits.
    {"DC 1500", with({{0, 1500}}), 8, filled(-174), filled(194)},
    {"x0 = x4 = 800", with({{0, 800}, {4, 800}}), 1, row0({-161, 0, 0, -161, -161, 0, 0, -161}),
     row0({207, 0, 0, 207, 207, 0, 0, 207})},
};

void expect_known(const Block& got, const Block& want, const KnownCase& k, const char* mode) {
  for (int i = 0; i < 8 * k.known_rows; ++i)
    EXPECT_EQ(got[i], want[i]) << k.what << ' ' << mode << " element " << i;
}

}  // namespace

TEST(Idct, KnownBlocksThroughEveryVariant) {
  for (const IdctVariant* v : all_variants()) {
    SCOPED_TRACE(v->name);
    for (const KnownCase& k : known_cases) {
      expect_known(transformed(v->fast_block, k.input), k.fast, k, "fast");
      expect_known(transformed(v->long_block, k.input), k.slow, k, "-K");
    }
  }
}

TEST(Idct, TheReferencePassesAreTheBlockTransform) {
  // The 1-D passes by hand, in the documented order, against the variants.
  const Block input = with({{0, 1500}, {1, -300}, {9, 77}, {18, 2000}, {63, -5}});
  Block fast = input, slow = input;
  for (int r = 0; r < 8; ++r) idct_row_fast(fast.data() + 8 * r);
  for (int c = 0; c < 8; ++c) idct_column_fast(fast.data() + c);
  for (int r = 0; r < 8; ++r) idct_pass_long(slow.data() + 8 * r, 1);
  for (int c = 0; c < 8; ++c) idct_pass_long(slow.data() + c, 8);
  EXPECT_NE(fast, slow);
  for (const IdctVariant* v : all_variants()) {
    EXPECT_EQ(transformed(v->fast_block, input), fast) << v->name;
    EXPECT_EQ(transformed(v->long_block, input), slow) << v->name;
  }
}

TEST(Idct, InverseDctBlockReadsFastPathOnEveryCall) {
  const int16_t saved = fast_path;
  const Block dc = with({{0, 1500}});
  Block b = dc;
  inverse_dct_block(b.data());
  EXPECT_EQ(b, filled(-174));
  fast_path = 0;
  b = dc;
  inverse_dct_block(b.data());
  EXPECT_EQ(b, filled(194));
  fast_path = 2;  // anything but 1 is high quality
  b = dc;
  inverse_dct_block(b.data());
  EXPECT_EQ(b, filled(194));
  fast_path = saved;
}

TEST(Idct, SamplesAreDequantizedClampedAndStoredInPlace) {
  struct Case {
    const char* what;
    Block coef;
    std::array<uint16_t, 64> quant;
    int fast, slow;  // the sample everywhere in the block
  } cases[] = {
      {"DC 64", with({{0, 64}}), unit_quant(), 136, 136},
      {"DC 2 x 32", with({{0, 2}}), [] { auto q = unit_quant(); q[0] = 32; return q; }(), 136, 136},
      {"DC -1024 clamps to 0", with({{0, -1024}}), unit_quant(), 0, 0},
      {"DC 1016 clamps to 255", with({{0, 1016}}), unit_quant(), 255, 255},
      {"DC 750 x 2 wraps", with({{0, 750}}), [] { auto q = unit_quant(); q[0] = 2; return q; }(), 0, 255},
      // 16384 x 4 is 65536, 0 in 16 bits: the product wraps before the
      // transform sees it.
      {"product wraps to 0", with({{0, 16384}}), [] { auto q = unit_quant(); q[0] = 4; return q; }(), 128, 128},
  };
  for (const IdctVariant* v : all_variants()) {
    for (const Case& c : cases) {
      for (bool fast : {true, false}) {
        const Samples s = samples_of(fast ? v->fast_samples : v->long_samples, c.coef, c.quant);
        for (int r = 0; r < 8; ++r)
          for (int x = 0; x < 24; ++x) {
            const int want = x >= 8 && x < 16 ? (fast ? c.fast : c.slow) : 0xa5;
            ASSERT_EQ(s.rows[r][x], want) << v->name << ' ' << c.what << (fast ? " fast" : " -K")
                                          << " row " << r << " x " << x;
          }
      }
    }
  }
}

TEST(Idct, VectorVariantsMatchTheReferenceBitForBit) {
  std::mt19937 rng(1234);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Coefficient-like blocks, sparse ones, full-range noise that wraps
  // everywhere, and the extremes.
  std::vector<std::pair<Block, std::array<uint16_t, 64>>> cases;
  for (int i = 0; i < 4000; ++i) {
    Block b{};
    std::array<uint16_t, 64> q;
    const int kind = i % 5;
    for (int k = 0; k < 64; ++k) {
      if (kind == 0) b[k] = static_cast<int16_t>(uniform(-1024, 1023) >> (k / 8));
      if (kind == 1) b[k] = static_cast<int16_t>(uniform(0, 7) == 0 ? uniform(-2047, 2047) : 0);
      if (kind == 2 || kind == 3) b[k] = static_cast<int16_t>(uniform(-32768, 32767));
      if (kind == 4 && k == 0) b[k] = static_cast<int16_t>(uniform(-32768, 32767));  // DC only
      q[k] = static_cast<uint16_t>(kind >= 3 ? uniform(0, 65535) : kind == 2 ? 1 : uniform(1, 255));
    }
    cases.emplace_back(b, q);
  }
  for (int v : {-32768, 32767, -1, 1, 16384, -16384}) cases.emplace_back(filled(v), unit_quant());
  Block alternating;
  for (int k = 0; k < 64; ++k) alternating[k] = static_cast<int16_t>((k + k / 8) % 2 ? 32767 : -32768);
  cases.emplace_back(alternating, unit_quant());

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
