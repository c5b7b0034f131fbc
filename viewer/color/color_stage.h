// The colour mapping of a picture whose rows come from no JPEG decoder: the
// last stage before an output module that takes colour indexes (map_colors
// on once the module is selected: -q, -G, -m).
//
// The module's map comes before its first row, and a picture that the
// target holds as it is keeps its own colours, which are known only once
// its last pixel is. So the stage keeps the picture (gray or R, G, B
// samples side by side, from the run's stores: 1 or 3 bytes a pixel),
// counting its colours as the rows come; after the last row it opens the
// module, sets its map and hands it every row as indexes, in batches of
// picture_batch_rows. A picture of no more colours than wanted_colors goes
// on exactly: its map is its own colours, in the order first met, with no
// quantizer and no dither. Any other is reduced by libjpeg's one-pass
// quantizer (library_quantizer.h), as a JPEG's rows would be.
#pragma once

#include "viewer/core/decode_context.h"
#include "viewer/core/row_sink.h"

class ColorStage;

// At set-up, before anything is written: wanted_colors checked (2 to 256,
// in the library's words), the store for ctx.width x ctx.height pixels of
// ctx.converted_components samples granted against the run's bound.
ColorStage& color_stage_open(DecodeContext& ctx);
// Where the picture's rows go, converted_components planes a batch.
RowSink color_stage_sink(ColorStage& stage);
// After the picture's last row: the map chosen (the quantizer's refusals
// come here), then open_output, set_colormap and every row.
void color_stage_close(DecodeContext& ctx, ColorStage& stage);
