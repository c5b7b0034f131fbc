// File rows from planar row batches, for the writers whose files hold
// samples (PPM, Targa, Q0): each pixel's samples side by side, in the
// file's order, taken from the batch's components or, for colour indexes,
// looked up in the colour map. A writer chooses the form once, in
// open_output and again in set_colormap; packing a row then tests nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/core/decode_context.h"

// Where each sample of a file pixel comes from: sample s is component
// source[s] of the batch, or of the colour map at the pixel's index.
struct SampleOrder {
  int16_t samples;    // 1 or 3 a pixel
  int16_t source[3];  // only the first `samples` count
};

inline constexpr SampleOrder one_sample = {1, {0, 0, 0}};
inline constexpr SampleOrder rgb_order = {3, {0, 1, 2}};
inline constexpr SampleOrder bgr_order = {3, {2, 1, 0}};
inline constexpr SampleOrder gray_as_rgb = {3, {0, 0, 0}};

class RowPacker {
 public:
  // Rows of width pixels from the batch's components as they are.
  void use_planes(int32_t width, SampleOrder order);
  // Rows of width pixels from the indexes in component 0, through map
  // (libjpeg's, valid until the last row is packed).
  void use_map(int32_t width, SampleOrder order, uint8_t* const* map);

  // Row r of rows in the file's form, row_bytes() long, valid until the
  // next call. One component as it is needs no copy: its own row comes back.
  const uint8_t* pack(const RowBatch& rows, int r) { return pack_(*this, rows, r); }
  size_t row_bytes() const { return row_bytes_; }

 private:
  using PackStep = const uint8_t* (*)(RowPacker& packer, const RowBatch& rows, int r);
  void set(int32_t width, SampleOrder order, uint8_t* const* map, PackStep step);

  PackStep pack_ = nullptr;
  SampleOrder order_ = one_sample;
  uint8_t* const* map_ = nullptr;
  uint32_t width_ = 0;
  size_t row_bytes_ = 0;
  std::vector<uint8_t> row_;  // the packed row, when it is not the batch's own
};
