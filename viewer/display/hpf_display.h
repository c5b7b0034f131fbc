#pragma once

#include "viewer/core/decode_context.h"

// -H: the image on the HPF full-colour board.
void select_hpf_display(DecodeContext& ctx);
