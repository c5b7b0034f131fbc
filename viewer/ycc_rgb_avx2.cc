// The colour conversion for processors with AVX2; chosen at run time. The
// file is compiled with -mavx2.
#define YCC_RGB_X86_EXPORT ycc_rgb_avx2_kernel
#define YCC_RGB_X86_ACCURATE_EXPORT ycc_rgb_accurate_avx2_kernel
#include "viewer/ycc_rgb_x86.inc"
