// The run of pxv as a line of stages, each handing the rows of the picture
// on, planar batches top to bottom, to the next:
//
//   source (the JPEG decoder, or a reader)
//     -> [a transform of the picture, such as a fit to the screen]
//     -> [the colour mapping, where the module takes colour indexes]
//     -> the output module (write_rows)
//
// A RowSink is where a stage hands its rows: the next stage, or the module
// itself. A sink takes the batch during the call only, as a module does.
#pragma once

#include <cstdint>

#include "viewer/core/decode_context.h"

// The batches of the stages after a source that is no JPEG decoder (whose
// batches are 8 x its largest vertical sampling factor): 8 rows, a gray or
// 4:4:4 JPEG's, so that the file writers' "O" marks (one for each started
// ten rows of a batch) keep pace with their bar's "o" marks (one for each
// 8 rows) as for such a JPEG, and a screen shows each band as soon.
constexpr int16_t picture_batch_rows = 8;

struct RowSink {
  void (*write_rows)(void* target, int16_t count, const RowBatch& rows);
  void* target;
};

// The output module as the last stage: its write_rows, through the table
// as it stands at each call (a module may replace its own entry).
inline RowSink module_sink(DecodeContext& ctx) {
  return {[](void* target, int16_t count, const RowBatch& rows) {
            DecodeContext& run = *static_cast<DecodeContext*>(target);
            run.module->write_rows(run, count, rows);
          },
          &ctx};
}
