// RGB to YCbCr from planar rows, in place of the library's converter,
// which takes interleaved pixels. An input module delivers each row as
// three planes; laid side by side in one library row (red, then green,
// then blue, width samples each) they reach the compressor without being
// interleaved first.
#pragma once

#define JPEG_INTERNALS
#include <cstdio>
#include <jpeglib.h>

// The library's own arithmetic (16-bit fixed-point JFIF coefficients,
// rounded alike), so the JPEG is the one the library would write.
void planar_rgb_ycc(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
                    JDIMENSION output_row, int num_rows);

// The forms of the conversion, all with the same results: AVX2 is chosen
// where the processor has it, else SSE2, which every x86-64 processor has.
// The tests select each in turn.
enum class PlanarKernel { Scalar, Sse2, Avx2 };
PlanarKernel best_planar_kernel();
void use_planar_kernel(PlanarKernel kernel);
