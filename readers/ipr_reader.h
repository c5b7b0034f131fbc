#pragma once

#include "readers/core/read_context.h"

// raw RGB data with an ".ipr" header beside it (-i).
void install_ipr_reader(ReadContext& ctx);
