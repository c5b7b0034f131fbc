#pragma once

#include "encoder/encode_context.h"

// Targa files of types 1, 2, 3, 9, 10 and 11.
void install_targa_reader(EncodeContext& ctx);
