// IPR input: not built yet, so the run ends with a plain message.
#include "encoder/readers/ipr_reader.h"

namespace {

void open_input(EncodeContext& ctx) { ctx.reporter->fail("IPR input is not supported yet"); }

}  // namespace

void install_ipr_reader(EncodeContext& ctx) {
  ctx.module = InputModule{};
  ctx.module.open_input = open_input;
}
