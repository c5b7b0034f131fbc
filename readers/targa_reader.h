// The Targa input module of both programs: image types 1, 2, 3 and their run-length
// forms 9, 10, 11, delivered as RGB rows, or one gray component for type 3.
#pragma once

#include "readers/core/read_context.h"

// Puts open_input and close_input into ctx.module; open_input installs the
// read_row that fits the file.
void install_targa_reader(ReadContext& ctx);
