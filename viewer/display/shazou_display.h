#pragma once

#include "viewer/core/decode_context.h"

// -Z: the image on the "写像" full-colour board.
void select_shazou_display(DecodeContext& ctx);
