#include "viewer/fit/picture_orientation.h"

namespace {

// The stored sample (x, y) goes to upright (u, v): (a, b) = (x, y), or
// (y, x) when transposed, then u = a or upright width - 1 - a, v = b or
// upright height - 1 - b.
struct Turn {
  bool transpose;
  bool mirror_across;
  bool mirror_down;
};

constexpr Turn turns[8] = {
    {false, false, false},  // 1
    {false, true, false},   // 2
    {false, true, true},    // 3
    {false, false, true},   // 4
    {true, false, false},   // 5
    {true, true, false},    // 6
    {true, true, true},     // 7
    {true, false, true},    // 8
};

const Turn& turn_of(Orientation orientation) { return turns[static_cast<int>(orientation) - 1]; }

}  // namespace

Orientation orientation_of(int32_t value) {
  return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::upright;
}

bool swaps_sides(Orientation orientation) { return turn_of(orientation).transpose; }

PictureSize turned_size(PictureSize size, Orientation orientation) {
  return swaps_sides(orientation) ? PictureSize{size.height, size.width} : size;
}

bool keeps_row_order(Orientation orientation) {
  const Turn& t = turn_of(orientation);
  return !t.transpose && !t.mirror_down;
}

RowPlacement place_stored_row(Orientation orientation, PictureSize upright, int32_t y) {
  const Turn& t = turn_of(orientation);
  const ptrdiff_t width = upright.width;
  // Along the stored row x moves a (across, transposed: down); y fixes b.
  const ptrdiff_t a_step = t.transpose ? width : 1;
  const ptrdiff_t b_step = t.transpose ? 1 : width;
  const ptrdiff_t a_last = t.transpose ? upright.height - 1 : upright.width - 1;
  const ptrdiff_t b_last = t.transpose ? upright.width - 1 : upright.height - 1;
  const bool mirror_a = t.transpose ? t.mirror_down : t.mirror_across;
  const bool mirror_b = t.transpose ? t.mirror_across : t.mirror_down;
  const ptrdiff_t b = mirror_b ? b_last - y : y;
  return {b * b_step + (mirror_a ? a_last * a_step : 0), mirror_a ? -a_step : a_step};
}
