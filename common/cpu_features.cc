#include "common/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
// The C library's header gives its helpers C's _Bool, which GCC's C++
// takes and clang's does not: a clang build questions the processor.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define CPU_FEATURES_FROM_LOADER 1
#include <sys/platform/x86.h>
#else
#include <cpuid.h>
#endif

namespace {

struct CpuFeatures {
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512_vbmi = false;
};

#if defined(CPU_FEATURES_FROM_LOADER)
// The C library's loader has questioned the processor at the start of the
// run already, and keeps what it found: asking it costs no trap. A feature
// is active where the processor has it and the system saves its registers.
CpuFeatures ask_processor() {
  CpuFeatures f;
  f.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
  f.avx2 = CPU_FEATURE_ACTIVE(AVX2);
  f.avx512_vbmi = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                  CPU_FEATURE_ACTIVE(AVX512_VBMI);
  return f;
}
#else
CpuFeatures ask_processor() {
  CpuFeatures f;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.ssse3 = (ecx & bit_SSSE3) != 0;
  const bool avx = (ecx & bit_AVX) != 0 && (ecx & bit_OSXSAVE) != 0;
  if (!avx) return f;
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  const bool wide_registers_saved = (xcr0_low & 0x6) == 0x6;  // SSE and AVX state
  if (!wide_registers_saved || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
  f.avx2 = (ebx & bit_AVX2) != 0;
  const bool widest_registers_saved = (xcr0_low & 0xE0) == 0xE0;  // masks, ZMM state
  f.avx512_vbmi = widest_registers_saved && (ebx & bit_AVX512F) != 0 &&
                  (ebx & bit_AVX512BW) != 0 && (ecx & bit_AVX512VBMI) != 0;
  return f;
}
#endif

const CpuFeatures& cpu() {
  static const CpuFeatures features = ask_processor();
  return features;
}

}  // namespace

bool cpu_has_ssse3() { return cpu().ssse3; }
bool cpu_has_avx2() { return cpu().avx2; }
bool cpu_has_avx512_vbmi() { return cpu().avx512_vbmi; }

#else

bool cpu_has_ssse3() { return false; }
bool cpu_has_avx2() { return false; }
bool cpu_has_avx512_vbmi() { return false; }

#endif
