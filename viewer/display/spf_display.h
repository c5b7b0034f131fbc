#pragma once

#include "viewer/core/decode_context.h"

// -S: the image on the SPF full-colour board.
void select_spf_display(DecodeContext& ctx);
