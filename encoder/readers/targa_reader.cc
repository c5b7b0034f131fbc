// Targa input: not built yet, so the run ends with a plain message.
#include "encoder/readers/targa_reader.h"

namespace {

void open_input(EncodeContext& ctx) { ctx.reporter->fail("Targa input is not supported yet"); }

}  // namespace

void install_targa_reader(EncodeContext& ctx) {
  ctx.module = InputModule{};
  ctx.module.open_input = open_input;
}
