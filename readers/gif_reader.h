// The GIF input module of both programs: reads the first image of a GIF87a or GIF89a
// file, decodes its LZW data and delivers RGB rows through the colour map.
#pragma once

#include "readers/core/read_context.h"

// Puts open_input, the sequential read_row and close_input into ctx.module.
void install_gif_reader(ReadContext& ctx);
