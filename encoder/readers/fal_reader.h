#pragma once

#include "encoder/encode_context.h"

// raw RGB data with a ".fal" header beside it (-F).
void install_fal_reader(EncodeContext& ctx);
