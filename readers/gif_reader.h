// The GIF input module of both programs: reads the first image of a GIF87a or GIF89a
// file, decodes its LZW data and delivers RGB rows through the colour map.
#pragma once

#include "readers/core/read_context.h"
#include "readers/file_palette.h"

// Puts open_input, the sequential read_row and close_input into ctx.module.
void install_gif_reader(ReadContext& ctx);

// The colours the file's first image is shown through: the global colour
// map, else the image's local one; none when it has neither. Reads from
// ctx.in_file up to the map; a damaged file ends through ctx.errors.
FilePalette read_gif_palette(ReadContext& ctx);
