// PNG rows as the file's image data holds them: a filter byte and the row's
// bytes through that filter. Gray and RGB rows of 8-bit samples get the
// filter libpng picks by default: each filter the picture allows is tried
// and the one whose bytes, read as signed numbers, have the smallest sum of
// magnitudes is taken (the first of equals, in the order None, Sub, Up,
// Average, Paeth), so the data are the ones libpng would deflate. Palette
// rows are never filtered, as libpng leaves them, and are packed to their
// bit depth.
#pragma once

#include <cstddef>
#include <cstdint>

// The filter types, as bits of a set.
enum PngFilterBits : uint8_t {
  png_filter_none = 1,
  png_filter_sub = 2,
  png_filter_up = 4,
  png_filter_average = 8,
  png_filter_paeth = 16,
};

// What the rows of one picture are.
struct PngRowForm {
  size_t row_bytes = 0;     // a row as given: width samples (a byte each)
  int16_t pixel_bytes = 1;  // 1 gray or index, 3 RGB
  int16_t bit_depth = 8;    // of indexes: 1, 2, 4 or 8; samples are 8
  uint8_t filters = png_filter_none;
};

// The form of width x height rows of 8-bit samples, pixel_bytes a pixel,
// with the filters libpng allows such a picture by default: all five,
// except that a single row has no row above to use, and a column of one
// pixel none to its left.
PngRowForm png_sample_rows(int32_t width, int32_t height, int16_t pixel_bytes);
// The form of rows of width palette indexes at bit_depth, unfiltered.
PngRowForm png_index_rows(int32_t width, int16_t bit_depth);

// Bytes a row takes in the image data: the filter byte and the row.
size_t png_coded_bytes(const PngRowForm& form);

// Row in the image data's form, png_coded_bytes long, into coded; above is
// the row before it (zeros for the first). form is a PngRowForm. row and
// above each have 16 readable zero bytes before them, which stand for the
// pixels left of the first.
void png_code_row(const void* form, const uint8_t* row, const uint8_t* above, uint8_t* coded);

// The same with plain C++ alone, for the tests that hold the vector code
// against it.
void png_code_row_scalar(const void* form, const uint8_t* row, const uint8_t* above,
                         uint8_t* coded);
