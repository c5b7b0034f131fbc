// The compression through libjpeg. The compressor exists before the options
// are read, since -Q rescales its tables the moment it is met; one run then
// drives the input module and writes the JPEG file.
#pragma once

#include "encoder/core/encode_context.h"

// Creates the compressor with its messages routed to ctx.errors and loads
// the defaults: quality 75, tables without the baseline ceiling.
void encoder_setup(EncodeContext& ctx);

// Rescales both quantization tables; q is clamped to 1..100.
void set_quality(EncodeContext& ctx, int quality);

// open_input, finish_setup, the JPEG header, every row, the trailer,
// close_input; then the compressor is released.
void encode_run(EncodeContext& ctx);
