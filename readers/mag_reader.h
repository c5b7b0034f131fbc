// The MAG input module of both programs: a 16- or 256-colour PC-9801 picture through
// its palette into RGB rows. A 200-line picture (each pixel twice as tall as
// wide on the screen) has each row delivered twice, so the picture has the
// shape the screen showed.
#pragma once

#include "readers/core/read_context.h"
#include "readers/file_palette.h"

// Installs open_input, read_row and close_input. The file's first byte
// ('M') has picked the module; the decoder checks the whole signature.
void install_mag_reader(ReadContext& ctx);

// The palette of the file's header, 16 or 256 entries as stored. Reads
// from ctx.in_file up to the palette's end; a damaged header ends with the
// decoder's message.
FilePalette read_mag_palette(ReadContext& ctx);
