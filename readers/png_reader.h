// The PNG input module of both programs, through libpng: every colour type and bit
// depth. Gray files (with or without alpha) give gray rows, the others
// RGB; palettes and low bit depths are expanded to 8 bits, 16-bit
// samples scaled to 8 bits with rounding, and transparency composited over
// white. The file's gamma and colour chunks are not applied: the stored
// values are encoded as they are.
//
// The arithmetic, with M the largest sample of the file's depth after
// expansion (255 or 65535): a sample v of an opaque pixel becomes
// round(255 v / M); a sample c of a pixel of alpha a (tRNS gives 0 to the
// one colour it names, M to the others) becomes the 8-bit value
//
//     round(255 (c a + M (M - a)) / M^2)
//
// which is c over white, exactly (the halves never arise, M^2 being odd),
// and round(255 c / M) again when a is M.
#pragma once

#include "readers/core/read_context.h"
#include "readers/file_palette.h"

// Installs open_input, read_row and close_input. The file's first byte
// (0x89) has picked the module; open_input checks the whole signature.
void install_png_reader(ReadContext& ctx);

// The file's PLTE chunk, its colours as stored (tRNS not applied); none
// when it has no PLTE. Reads from ctx.in_file up to the first pixels; a
// damaged file ends with libpng's message.
FilePalette read_png_palette(ReadContext& ctx);
