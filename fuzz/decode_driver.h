// Runs pxv on a picture held in memory into one output module, as the
// front end does once its command line is read: the source chosen by the
// picture's first byte (a JPEG, or a GIF, PPM, Targa, PNG or MAG file for
// one of the readers). The first byte of the input stands for options:
//   bit 0 -K, bit 1 -g, bit 2 -b, bit 3 -D, bit 4 -f (where -2 was: it
//   changes nothing), bit 5 -d,
//   bit 6 -q N with N the 16-bit value that follows (little end first),
//   bit 7 -x N likewise (after N of -q when both are given);
// the picture file follows. File outputs go to /dev/null, their header files
// into the scratch directory; displays run on the emulated machine with -n.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/core/viewer_settings.h"

// Pictures whose header claims more pixels than this are not decoded
// (a JPEG's frame, a reader's once it has read its header): the fuzzer is
// after faults, and a few bytes of data can make a picture of tens of
// millions of pixels.
constexpr long fuzz_decode_budget = 1L << 22;

void fuzz_decode(OutputKind kind, const uint8_t* data, size_t size);
