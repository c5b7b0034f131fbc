#pragma once

#include "readers/core/read_context.h"

// raw RGB data with a ".fal" header beside it (-F).
void install_fal_reader(ReadContext& ctx);
