// FAL input (-F): Q0 data whose size comes from a ".fal" header beside it,
// else an ".ipr" one, else -X and -Y, else 640 x 400.
#include "readers/fal_reader.h"

#include "readers/q0_reader.h"

namespace {

void fal_open_input(ReadContext& ctx) {
  q0_open_input(ctx, {"\nRGB(Q0) + FAL ==> JPEG\n", true, "Premature EOF in FAL file"});
}

}  // namespace

void install_fal_reader(ReadContext& ctx) { install_q0_reader(ctx, fal_open_input); }
