// IPR input (-i): as FAL input, but without header files the size is always
// 640 x 400; -X and -Y are not consulted.
#include "readers/ipr_reader.h"

#include "readers/q0_reader.h"

namespace {

void ipr_open_input(ReadContext& ctx) {
  q0_open_input(ctx, {"\nRGB(Q0) + IPR ==> JPEG\n", false, "Premature EOF in IPR file"});
}

}  // namespace

void install_ipr_reader(ReadContext& ctx) { install_q0_reader(ctx, ipr_open_input); }
