/*
 * Dispatches on the file's first byte to one format's palette reader.
 */
#include "readers/file_palette.h"

#include <cstdio>

#include "readers/gif_reader.h"
#include "readers/mag_reader.h"
#include "readers/png_reader.h"

PaletteOfFile read_file_palette(ReadContext& ctx) {
  const int first = std::getc(ctx.in_file);
  // The byte goes back because the GIF reader checks the whole signature; an empty file yields no
  // format.
  if (first == EOF || std::ungetc(first, ctx.in_file) == EOF) return {};
  switch (first) {
    case 'M': return {"MAG", read_mag_palette(ctx)};
    case 'G': return {"GIF", read_gif_palette(ctx)};
    case 0x89: return {"PNG", read_png_palette(ctx)};
    default: return {};
  }
}
