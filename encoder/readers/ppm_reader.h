#pragma once

#include "encoder/encode_context.h"

// P2, P3, P5 and P6 files.
void install_ppm_reader(EncodeContext& ctx);
