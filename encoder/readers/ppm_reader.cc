// PPM input: not built yet, so the run ends with a plain message.
#include "encoder/readers/ppm_reader.h"

namespace {

void open_input(EncodeContext& ctx) { ctx.reporter->fail("PPM input is not supported yet"); }

}  // namespace

void install_ppm_reader(EncodeContext& ctx) {
  ctx.module = InputModule{};
  ctx.module.open_input = open_input;
}
