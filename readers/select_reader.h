// The reader a picture file's first byte names, for both programs: pxc
// when no option forces a format, pxv for every input that is no JPEG.
#pragma once

#include "readers/core/read_context.h"

// Runs the installer of the reader for a file starting with first_byte;
// false, with nothing installed, for a byte that names none.
bool install_reader_for(ReadContext& ctx, int first_byte);
