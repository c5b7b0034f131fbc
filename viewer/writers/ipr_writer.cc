// IPR output: the same Q0 data as FAL output, with a one-line ".ipr" header
// of four 5-column fields.
#include "viewer/writers/ipr_writer.h"

#include <cstdio>

#include "viewer/writers/q0_writer.h"

namespace {

const Q0Header ipr_header = {".ipr", "Cannot open IPR file.\n",
                             "\r\nJPEG ==> RGB + IPR\r\n"};

void ipr_open_output(DecodeContext& ctx) {
  char text[64];
  std::snprintf(text, sizeof text, "%5ld%5ld    0    0\r\n",
                static_cast<long>(ctx.width), static_cast<long>(ctx.height));
  q0_open_output(ctx, ipr_header, text);
}

}  // namespace

void select_ipr_writer(DecodeContext& ctx) { install_q0_writer(ctx, ipr_open_output); }
