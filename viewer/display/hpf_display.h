#pragma once

#include "viewer/decode_context.h"

// -H: the image on the HPF full-colour board.
void select_hpf_display(DecodeContext& ctx);
