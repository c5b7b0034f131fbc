// How a stored picture is turned to stand upright: the eight EXIF
// orientations, each a transpose or not followed by mirroring across and
// down. A fitted picture is turned after it is resampled (fitting and
// turning commute; turning the small picture is the cheap way round).
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/fit/fit_geometry.h"

// EXIF's values: where the stored picture's first row and first column
// are seen.
enum class Orientation : int16_t {
  upright = 1,      // top, left
  mirrored = 2,     // top, right
  upside_down = 3,  // bottom, right
  flipped = 4,      // bottom, left
  transposed = 5,   // left, top
  turned_right = 6, // right, top: shown turned 90 degrees clockwise
  transversed = 7,  // right, bottom
  turned_left = 8,  // left, bottom: shown turned 90 degrees anticlockwise
};

// An EXIF value, upright when it is none of the eight.
Orientation orientation_of(int32_t value);

// The sides swap (5 to 8): the stored picture's rows are upright columns.
bool swaps_sides(Orientation orientation);

// The size of the stored picture whose upright size is this, and back.
PictureSize turned_size(PictureSize size, Orientation orientation);

// Stored rows become upright rows in their order (1 and 2): an upright row
// is done as soon as its stored row is placed.
bool keeps_row_order(Orientation orientation);

// Where the samples of stored row y go in one plane of the upright
// picture: sample x of the row to plane[first + x * step].
struct RowPlacement {
  ptrdiff_t first;
  ptrdiff_t step;
};
RowPlacement place_stored_row(Orientation orientation, PictureSize upright, int32_t y);
