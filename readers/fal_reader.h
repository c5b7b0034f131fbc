#pragma once

#include "encoder/core/encode_context.h"

// raw RGB data with a ".fal" header beside it (-F).
void install_fal_reader(EncodeContext& ctx);
