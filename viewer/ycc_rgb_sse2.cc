// The colour conversion for every x86-64 processor (SSE2).
#define YCC_RGB_X86_EXPORT ycc_rgb_sse2_kernel
#define YCC_RGB_X86_ACCURATE_EXPORT ycc_rgb_accurate_sse2_kernel
#include "viewer/ycc_rgb_x86.inc"
