/*
 * Compares the feature queries with the compiler's builtins at run time, so the answers exercised
 * depend on the processor.
 */
#include "common/cpu_features.h"

#include <gtest/gtest.h>

// The compiler's answer is the reference; ours must agree on this machine.
TEST(CpuFeatures, AgreeWithTheCompilersOwnCheck) {
#if defined(__x86_64__)
  EXPECT_EQ(cpu_has_ssse3(), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(cpu_has_avx2(), __builtin_cpu_supports("avx2") != 0);
  // One flag stands for three features: lacking any of them must make it false.
  EXPECT_EQ(cpu_has_avx512_vbmi(), __builtin_cpu_supports("avx512f") &&
                                       __builtin_cpu_supports("avx512bw") &&
                                       __builtin_cpu_supports("avx512vbmi"));
#else
  EXPECT_FALSE(cpu_has_ssse3());
  EXPECT_FALSE(cpu_has_avx2());
  EXPECT_FALSE(cpu_has_avx512_vbmi());
#endif
}
