// The RGB to YCbCr sums of planar_color.cc with 16-bit multiply-adds,
// written once for any vector width. V wraps one instruction set's
// operations; each 128-bit half of a register is handled alike, and the
// packs undo the unpacks half by half, so samples end where they began.
//
// The sums are the library's exactly. No coefficient above 32767 fits a
// 16-bit lane, so 0.587 G is split over both pairs, and 0.5 B and 0.5 R
// are subtracted as -32768 times the sample.
#pragma once

#include <cstdint>

#include "encoder/planar_color.h"

namespace planar_color {

// The AVX2 instantiation, in its own file built for AVX2.
JDIMENSION convert_avx2(const JSAMPLE* red, const JSAMPLE* green, const JSAMPLE* blue,
                        JSAMPLE* y, JSAMPLE* cb, JSAMPLE* cr, JDIMENSION width);

// Internal to each file that includes it: the files are built for
// different processors, and no function of one may stand in for the
// other's at link time.
namespace {

constexpr int scale_bits = 16;
constexpr int32_t fix(double x) { return static_cast<int32_t>(x * (1 << scale_bits) + 0.5); }
constexpr int32_t one_half = 1 << (scale_bits - 1);
// Cb and Cr are centred on 128; the library rounds them down from just
// below one half, so that 255 cannot overflow.
constexpr int32_t chroma_offset = (128 << scale_bits) + one_half - 1;

// Two 16-bit coefficients in one 32-bit lane, for the multiply-add of
// (low, high) sample pairs.
constexpr int32_t pair(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (low & 0xFFFF));
}

template <class V>
struct Kernel {
  using R = typename V::Register;

  struct Sums {
    R y, cb, cr;
  };

  static Sums sums(R rg, R bg) {
    const R minus_half = V::set32(pair(-32768, 0));
    Sums s;
    s.y = V::add32(V::add32(V::madd(rg, V::set32(pair(fix(0.29900), fix(0.58700) / 2))),
                            V::madd(bg, V::set32(pair(fix(0.11400), fix(0.58700) / 2)))),
                   V::set32(one_half));
    s.cb = V::add32(V::sub32(V::madd(rg, V::set32(pair(-fix(0.16874), -fix(0.33126)))),
                             V::madd(bg, minus_half)),
                    V::set32(chroma_offset));
    s.cr = V::add32(V::sub32(V::madd(bg, V::set32(pair(-fix(0.08131), -fix(0.41869)))),
                             V::madd(rg, minus_half)),
                    V::set32(chroma_offset));
    return s;
  }

  static R narrow(R lo, R hi) { return V::packs32(V::shift32(lo), V::shift32(hi)); }

  // Samples widened to 16 bits in, results as 16-bit values out.
  static void convert(R r, R g, R b, R& y, R& cb, R& cr) {
    const Sums lo = sums(V::unpacklo16(r, g), V::unpacklo16(b, g));
    const Sums hi = sums(V::unpackhi16(r, g), V::unpackhi16(b, g));
    y = narrow(lo.y, hi.y);
    cb = narrow(lo.cb, hi.cb);
    cr = narrow(lo.cr, hi.cr);
  }

  // Converts whole registers of pixels; returns how many were done.
  static JDIMENSION row(const JSAMPLE* red, const JSAMPLE* green, const JSAMPLE* blue,
                        JSAMPLE* y, JSAMPLE* cb, JSAMPLE* cr, JDIMENSION width) {
    const R zero = V::zero();
    JDIMENSION x = 0;
    for (; x + V::bytes <= width; x += V::bytes) {
      const R r = V::load(red + x), g = V::load(green + x), b = V::load(blue + x);
      R y0, cb0, cr0, y1, cb1, cr1;
      convert(V::unpacklo8(r, zero), V::unpacklo8(g, zero), V::unpacklo8(b, zero), y0, cb0, cr0);
      convert(V::unpackhi8(r, zero), V::unpackhi8(g, zero), V::unpackhi8(b, zero), y1, cb1, cr1);
      V::store(y + x, V::packus16(y0, y1));
      V::store(cb + x, V::packus16(cb0, cb1));
      V::store(cr + x, V::packus16(cr0, cr1));
    }
    return x;
  }
};

}  // namespace
}  // namespace planar_color
