// The inverse DCT for every x86-64 processor (SSE2).
#define IDCT_X86_EXPORT idct_sse2_kernels
#include "viewer/idct_x86.inc"
