#pragma once

#include "encoder/encode_context.h"

// GIF87a and GIF89a files, interlaced or not.
void install_gif_reader(EncodeContext& ctx);
