// What the MAG decoder (pxc's input) and the MAG encoder (pxv's output)
// share: the copy table, the unit sizes, and how either reports a fault.
#pragma once

#include <cstdint>

// A stored row is made of units of 4 bytes: 8 pixels of 16 colours (two a
// byte, the left one in the high nibble) or 4 pixels of 256 colours. Copies
// move 2-byte words.
constexpr int mag_unit_pixels(int colors) { return colors == 256 ? 4 : 8; }
constexpr int mag_unit_bytes = 4;

// Where the word of copy nibble n comes from: dx words left, dy rows up.
// Nibble 0 is a literal word of the pixel data.
constexpr int mag_copy_dx[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
constexpr int mag_copy_dy[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
// The rows a copy can reach, the current one included.
constexpr int mag_rows_kept = 17;

// Screen-mode bits of the header.
constexpr uint8_t mag_mode_200_lines = 0x01;
constexpr uint8_t mag_mode_256_colors = 0x80;

// Where a fault is reported. fail must not return: it ends the process or
// throws. (Should it return, the caller aborts.)
struct MagFailure {
  void (*fail)(void* context, const char* message) = nullptr;
  void* context = nullptr;
};
