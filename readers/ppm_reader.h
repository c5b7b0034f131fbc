// PPM/PGM input: P2 and P3 (text), P5 and P6 (raw), each with a maxval.
#pragma once

#include <cstdint>

#include "readers/core/read_context.h"

// Installs open_input and close_input; open_input picks read_row.
void install_ppm_reader(ReadContext& ctx);

// The number routine of the header and of the text formats: skips blanks,
// tabs, line feeds and '#' comments (a carriage return is no white space),
// reads decimal digits and drops the character that ends them. Ends the run
// with "Premature EOF in PPM file" or "Bogus data in PPM file". Numbers too
// large for 31 bits stay at 0x7FFFFFFF, which no size or maxval check passes.
uint32_t read_ppm_number(ReadContext& ctx);
