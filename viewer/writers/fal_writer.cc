// FAL output: the Q0 data goes to the output file, and a three-line text
// header with the image size goes to the ".fal" file beside it.
#include "viewer/writers/fal_writer.h"

#include <cstdio>

#include "viewer/writers/q0_writer.h"

namespace {

const Q0Header fal_header = {".fal", "Cannot open fal file.\n",
                             "\r\nJPEG ==> RGB + FAL\r\n"};

void fal_open_output(DecodeContext& ctx) {
  char text[96];
  std::snprintf(text, sizeof text,
                "F_ALL(V1.00)\r\n%5ld %5ld     0     0\r\n"
                "   1.00   255   255   255   0\r\n",
                static_cast<long>(ctx.width), static_cast<long>(ctx.height));
  q0_open_output(ctx, fal_header, text);
}

}  // namespace

void select_fal_writer(DecodeContext& ctx) { install_q0_writer(ctx, fal_open_output); }
