// A picture kept whole, for the output modules that need every pixel before
// their first output: MAG output and the 16-colour screen fit their palette
// to the whole picture. 3 bytes a pixel, R, G, B; gray rows as three equal
// samples.
//
//   selection step  reserve_kept_picture: counted against the run's bound
//   open_output     keep_picture_open
//   write_rows      keep_row for each row
//   close_output    rgb holds rows rows; release_kept_picture once done
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/decode_context.h"
#include "viewer/core/row_packer.h"

struct KeptPicture {
  RowPacker packer;
  std::vector<uint8_t> rgb;
  int32_t rows = 0;  // kept so far
};

// The picture's 3 bytes a pixel and extra_bytes more (a module's other
// stores) counted with what the run keeps already (a reader's store) and
// will keep (a JPEG's coefficients); past the bound the run ends with
// "Insufficient memory (case 4)", before anything is written.
void reserve_kept_picture(DecodeContext& ctx, uint64_t extra_bytes = 0);

void keep_picture_open(KeptPicture& picture, const DecodeContext& ctx);
// Row r of the batch, after the rows kept so far.
void keep_row(KeptPicture& picture, const RowBatch& rows, int r);
void release_kept_picture(KeptPicture& picture);
