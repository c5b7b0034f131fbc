// The reference inverse DCT, written as plainly as the 16-bit DOS program
// computes it, and the choice of the variant that the decoding uses.
#include "viewer/idct.h"

#include <algorithm>

#include "common/cpu_features.h"

#if defined(__x86_64__)
extern const IdctVariant idct_sse2_kernels;
extern const IdctVariant idct_avx2_kernels;
#endif

namespace {

// The fast pass wraps every product and sum to 16 bits, as the DOS program's
// ints do, and notes in wrapped (when given) that a value did not fit; the
// long pass keeps 32 bits until the result is stored.
struct Wrap16 {
  bool* wrapped = nullptr;
  int operator()(int v) const {
    const int16_t low = static_cast<int16_t>(v);
    if (wrapped != nullptr && low != v) *wrapped = true;
    return low;
  }
};
struct Keep32 {
  int operator()(int v) const { return v; }
};

template <typename Width>
void pass(int16_t* p, int stride, const Width w = {}) {
  const int x0 = p[0], x1 = p[stride], x2 = p[2 * stride], x3 = p[3 * stride];
  const int x4 = p[4 * stride], x5 = p[5 * stride], x6 = p[6 * stride], x7 = p[7 * stride];

  const int t0 = w(23 * w(x0 + x4));
  const int t1 = w(23 * w(x0 - x4));
  const int t2 = w(w(12 * x2) - w(30 * x6));
  const int t3 = w(w(12 * x6) + w(30 * x2));
  const int e0 = w(t0 + t3), e1 = w(t1 + t2), e2 = w(t1 - t2), e3 = w(t0 - t3);

  // The shifts act on the wrapped value.
  const int pp = w(w(23 * w(x3 + x5)) + 4) >> 3;
  const int qq = w(w(23 * w(x3 - x5)) + 4) >> 3;
  const int a = w(w(4 * x1) + pp), b = w(w(4 * x7) + qq);
  const int c = w(w(4 * x1) - pp), d = w(w(4 * x7) - qq);
  const int o0 = w(w(8 * a) + w(2 * b));
  const int o1 = w(w(7 * c) - w(4 * d));
  const int o2 = w(w(4 * c) + w(7 * d));
  const int o3 = w(w(2 * a) - w(8 * b));

  p[0] = static_cast<int16_t>(w(w(e0 + o0) + 32) >> 6);
  p[7 * stride] = static_cast<int16_t>(w(w(e0 - o0) + 32) >> 6);
  p[stride] = static_cast<int16_t>(w(w(e1 + o1) + 32) >> 6);
  p[6 * stride] = static_cast<int16_t>(w(w(e1 - o1) + 32) >> 6);
  p[2 * stride] = static_cast<int16_t>(w(w(e2 + o2) + 32) >> 6);
  p[5 * stride] = static_cast<int16_t>(w(w(e2 - o2) + 32) >> 6);
  p[3 * stride] = static_cast<int16_t>(w(w(e3 + o3) + 32) >> 6);
  p[4 * stride] = static_cast<int16_t>(w(w(e3 - o3) + 32) >> 6);
}

// The 16-bit passes of the block into out; whether a step wrapped.
bool fast_passes(const int16_t* block, int16_t* out) {
  bool wrapped = false;
  const Wrap16 w{&wrapped};
  std::copy(block, block + 64, out);
  for (int r = 0; r < 8; ++r) pass(out + 8 * r, 1, w);
  for (int c = 0; c < 8; ++c) pass(out + c, 8, w);
  return wrapped;
}

void long_block(int16_t* block) {
  for (int r = 0; r < 8; ++r) idct_pass_long(block + 8 * r, 1);
  for (int c = 0; c < 8; ++c) idct_pass_long(block + c, 8);
}

// The fast path's rule, stated once: the 16-bit passes unless a step of
// them (or of the dequantization, when dequantized_wrapped) wraps; then the
// 32-bit passes.
void fast_or_long(int16_t* block, bool dequantized_wrapped) {
  int16_t out[64];
  if (fast_passes(block, out) || dequantized_wrapped)
    long_block(block);
  else
    std::copy(out, out + 64, block);
}

void fast_block(int16_t* block) { fast_or_long(block, false); }

// Dequantizes; whether a product did not fit. The products wrap to 16 bits:
// on DOS these are 16-bit int products, and a coefficient times a large
// 16-bit table entry does not fit.
bool dequantize(const int16_t* coef, const uint16_t* quant, int16_t* block) {
  bool wrapped = false;
  for (int k = 0; k < 64; ++k) {
    const int product = coef[k] * quant[k];
    block[k] = static_cast<int16_t>(product);
    wrapped |= block[k] != product;
  }
  return wrapped;
}

void store(const int16_t* block, uint8_t* const* rows, uint32_t column) {
  for (int r = 0; r < 8; ++r) {
    uint8_t* out = rows[r] + column;
    for (int c = 0; c < 8; ++c) {
      const int v = block[8 * r + c] + 128;
      out[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

void fast_samples(const int16_t* coef, const uint16_t* quant, uint8_t* const* rows,
                  uint32_t column) {
  int16_t block[64];
  fast_or_long(block, dequantize(coef, quant, block));
  store(block, rows, column);
}

void long_samples(const int16_t* coef, const uint16_t* quant, uint8_t* const* rows,
                  uint32_t column) {
  int16_t block[64];
  dequantize(coef, quant, block);
  long_block(block);
  store(block, rows, column);
}

const IdctVariant scalar_kernels = {"scalar", fast_block, long_block, fast_samples,
                                    long_samples};

}  // namespace

void idct_row_fast(int16_t* p) { pass<Wrap16>(p, 1); }
void idct_column_fast(int16_t* p) { pass<Wrap16>(p, 8); }
void idct_pass_long(int16_t* p, int stride) { pass<Keep32>(p, stride); }

bool fast_passes_wrap(const int16_t* block) {
  int16_t out[64];
  return fast_passes(block, out);
}

const IdctVariant& idct_scalar() { return scalar_kernels; }

#if defined(__x86_64__)
const IdctVariant& idct_sse2() { return idct_sse2_kernels; }
const IdctVariant* idct_avx2() {
  return cpu_has_avx2() ? &idct_avx2_kernels : nullptr;
}
#else
const IdctVariant& idct_sse2() { return scalar_kernels; }
const IdctVariant* idct_avx2() { return nullptr; }
#endif

const IdctVariant& idct_best() {
  const IdctVariant* avx2 = idct_avx2();
  return avx2 != nullptr ? *avx2 : idct_sse2();
}

void inverse_dct_block(int16_t* block, int16_t fast_path) {
  if (fast_path == 1)
    idct_best().fast_block(block);
  else
    idct_best().long_block(block);
}
