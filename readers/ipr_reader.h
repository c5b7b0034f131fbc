#pragma once

#include "encoder/core/encode_context.h"

// raw RGB data with an ".ipr" header beside it (-i).
void install_ipr_reader(EncodeContext& ctx);
