/*
 * Settles the output colour space, then looks up settings.output_kind in a table and runs the
 * selection step found there. The order matters, because a step may depend on the space, as the
 * GIF writer's does when it refuses what is neither gray nor RGB. A kind that is not in the table
 * ends in the error reporter.
 */
#include "viewer/select_output_module.h"

#include "viewer/display/hpf_display.h"
#include "viewer/display/m386_display.h"
#include "viewer/display/rikiwaza_display.h"
#include "viewer/display/shazou_display.h"
#include "viewer/display/sixteen_colour_display.h"
#include "viewer/display/spf_display.h"
#include "viewer/writers/fal_writer.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/ipr_writer.h"
#include "viewer/writers/mag_writer.h"
#include "viewer/writers/png_writer.h"
#include "viewer/writers/ppm_writer.h"
#include "viewer/writers/targa_writer.h"

namespace {

struct ModuleEntry {
  OutputKind kind;
  void (*select)(DecodeContext& ctx);
};

// One selection step per output kind; a kind without a module is refused.
const ModuleEntry modules[] = {
    {OutputKind::FAL, select_fal_writer},
    {OutputKind::IPR, select_ipr_writer},
    {OutputKind::GIF, select_gif_writer},
    {OutputKind::PPM, select_ppm_writer},
    {OutputKind::Targa, select_targa_writer},
    {OutputKind::PNG, select_png_writer},
    {OutputKind::MAG, select_mag_writer},
    {OutputKind::HPF, select_hpf_display},
    {OutputKind::SPF, select_spf_display},
    {OutputKind::Shazou, select_shazou_display},
    {OutputKind::Rikiwaza, select_rikiwaza_display},
    {OutputKind::M386, select_m386_display},
    {OutputKind::SixteenColour, select_sixteen_colour_display},
};

}  // namespace

void select_output_module(DecodeContext& ctx) {
  // Gray and CMYK sources override whatever space was asked for; with another source the earlier
  // choice stands, so an RGB picture can still go out gray.
  if (ctx.source_space == ColorSpace::Grayscale)
    ctx.output_space = ColorSpace::Grayscale;
  else if (ctx.source_space == ColorSpace::CMYK)
    ctx.output_space = ColorSpace::CMYK;

  for (const ModuleEntry& entry : modules) {
    if (entry.kind == ctx.settings.output_kind) {
      entry.select(ctx);
      return;
    }
  }
  // Reached only when no entry matched, since a match returns from the loop.
  ctx.errors->fail("Unsupported output file format");
}
