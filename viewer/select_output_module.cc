#include "viewer/select_output_module.h"

#include "viewer/display/m386_display.h"
#include "viewer/display/rikiwaza_display.h"
#include "viewer/viewer_settings.h"
#include "viewer/writers/fal_writer.h"
#include "viewer/writers/ipr_writer.h"

namespace {

struct ModuleEntry {
  OutputKind kind;
  void (*select)(DecodeContext& ctx);
};

// One selection step per output kind; a kind without a module is refused.
const ModuleEntry modules[] = {
    {OutputKind::FAL, select_fal_writer},
    {OutputKind::IPR, select_ipr_writer},
    {OutputKind::Rikiwaza, select_rikiwaza_display},
    {OutputKind::M386, select_m386_display},
};

}  // namespace

void select_output_module(DecodeContext& ctx) {
  if (ctx.source_space == ColorSpace::Grayscale)
    ctx.output_space = ColorSpace::Grayscale;
  else if (ctx.source_space == ColorSpace::CMYK)
    ctx.output_space = ColorSpace::CMYK;

  for (const ModuleEntry& entry : modules) {
    if (entry.kind == output_kind) {
      entry.select(ctx);
      return;
    }
  }
  ctx.errors->fail("Unsupported output file format");
}
