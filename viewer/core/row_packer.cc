/*
 * Each form is a lambda without captures, stored as a plain function pointer; it finds its width,
 * order and map in the packer passed to it. A form must be set before the first pack, as the
 * pointer starts null.
 */
#include "viewer/core/row_packer.h"

#include "viewer/core/interleave.h"

// The steps are chosen here, one per form, so that a row's packing tests
// nothing but its pixels.

void RowPacker::set(int32_t width, SampleOrder order, uint8_t* const* map, PackStep step) {
  width_ = static_cast<uint32_t>(width);
  order_ = order;
  map_ = map;
  pack_ = step;
  row_bytes_ = static_cast<size_t>(width_) * static_cast<size_t>(order.samples);
}

void RowPacker::use_planes(int32_t width, SampleOrder order) {
  if (order.samples == 1) {
    set(width, order, nullptr, [](RowPacker& p, const RowBatch& rows, int r) {
      // The batch's own row, valid only as long as the batch is; row_ stays unused in this form.
      return static_cast<const uint8_t*>(rows.component[p.order_.source[0]][r]);
    });
    return;
  }
  set(width, order, nullptr, [](RowPacker& p, const RowBatch& rows, int r) {
    const int16_t* s = p.order_.source;
    uint8_t* out = p.row_.data();
    // The three sources may be the same component, as with gray_as_rgb, since they are only read.
    interleave3(rows.component[s[0]][r], rows.component[s[1]][r], rows.component[s[2]][r], out,
                p.width_);
    return static_cast<const uint8_t*>(out);
  });
  // Follows set, which works out row_bytes_: 20 pixels of 3 samples make 60.
  row_.resize(row_bytes_);
}

void RowPacker::use_map(int32_t width, SampleOrder order, uint8_t* const* map) {
  if (order.samples == 1) {
    set(width, order, map, [](RowPacker& p, const RowBatch& rows, int r) {
      const uint8_t* index = rows.component[0][r];
      const uint8_t* values = p.map_[p.order_.source[0]];
      uint8_t* out = p.row_.data();
      // The map needs an entry for every index that occurs in the rows.
      for (uint32_t x = 0; x < p.width_; ++x) out[x] = values[index[x]];
      return static_cast<const uint8_t*>(out);
    });
  } else {
    set(width, order, map, [](RowPacker& p, const RowBatch& rows, int r) {
      const uint8_t* index = rows.component[0][r];
      const int16_t* s = p.order_.source;
      const uint8_t* first = p.map_[s[0]];
      const uint8_t* second = p.map_[s[1]];
      const uint8_t* third = p.map_[s[2]];
      uint8_t* const row = p.row_.data();
      uint8_t* out = row;
      for (uint32_t x = 0; x < p.width_; ++x, out += 3) {
        const uint8_t i = index[x];
        // With bgr_order, index 5 writes map_[2][5], map_[1][5], then map_[0][5].
        out[0] = first[i];
        out[1] = second[i];
        out[2] = third[i];
      }
      return static_cast<const uint8_t*>(row);
    });
  }
  row_.resize(row_bytes_);
}
