// The inverse DCT for processors with AVX2; chosen at run time. The file is
// compiled with -mavx2.
#define IDCT_X86_EXPORT idct_avx2_kernels
#include "viewer/idct_x86.inc"
