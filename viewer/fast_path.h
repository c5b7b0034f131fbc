// The viewer's own steps inside libjpeg's decoding: its inverse DCT for
// every component (at full size: a scaled decoding keeps the library's),
// its fast YCbCr->RGB conversion while the run's fast_path is 1, and under
// -K the library's own conversion where rows go out as planes.
#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_decompress_struct;

// Called after jpeg_start_decompress, once the library has chosen its steps
// (it chooses them again only when an output pass starts, and the viewer's
// single-pass decoding has one). fast_path is the setting: 1 fast, 0 -K.
void install_decoding_hooks(jpeg_decompress_struct* cinfo, int16_t fast_path);

// After install_decoding_hooks: when the viewer's converter converts this
// image's colours straight into the rows that jpeg_read_scanlines receives
// (no colour mapping), makes it write three planes in place of interleaved
// pixels. The row pointer handed to the library is then that of plane 0;
// planes 1 and 2 lie plane_offset and 2 * plane_offset bytes after it.
// Returns whether the output is planar.
bool write_planes(jpeg_decompress_struct* cinfo, std::ptrdiff_t plane_offset);
