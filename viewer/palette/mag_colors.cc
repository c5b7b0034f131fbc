/*
 * Plans the palette, hands it out, then maps the picture's rows to indexes into it. From there on
 * the plan's dither counts, not the requested one: the plan turns it off when the palette holds
 * the picture's every colour.
 */
#include "viewer/palette/mag_colors.h"

#include "viewer/palette/palette_fit.h"
#include "viewer/palette/palette_mapper.h"
#include "common/work_threads.h"

void map_mag_colors(const uint8_t* rgb, int32_t width, int32_t height, const MagColors& asked,
                    const std::function<void(const std::vector<PaletteColor>& palette)>& palette_out,
                    const std::function<void(const uint8_t* indexes)>& row_out) {
  const bool pc98_levels = asked.colors <= 16;
  // Widened before the product: 50000 x 50000 is 2.5 billion, past what int32_t holds.
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The work splits into seven candidates, and bands of rows: past eight
  // threads, starting them costs more than they bring.
  WorkThreads threads(work_thread_count(8));
  const bool fitted = asked.shared.empty();
  const PalettePlan plan =
      fitted ? plan_palette(rgb, width, height, asked.colors, pc98_levels, asked.dither, threads)
             : plan_given_palette(rgb, pixels, asked.shared, asked.dither);
  palette_out(plan.palette);
  PaletteMapper mapper(plan.palette, width, plan.dither);
  if (plan.dither) mapper.find_flat_colours(rgb, pixels, threads);
  // A shared palette is left out: its entries may go unused.
  if (pc98_levels && fitted) mapper.use_every_colour(rgb, height, threads);
  map_picture(mapper, rgb, width, height, threads, row_out);
}
