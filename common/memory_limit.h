// The memory bound of a run of either program. A header can claim a far
// larger picture than its file holds (a few bytes may ask for 65500 x 65500
// pixels), and the buffers that hold a whole image grow with the claim:
// pxc's ImageBuffer, and the library's coefficient arrays for progressive
// and multi-scan files and for optimised Huffman tables. Such a request
// ends the run at once with the library's "Insufficient memory (case 4)"
// rather than taking the machine's memory.
//
// The library's memory manager bounds only its virtual arrays by
// max_memory_to_use, and fails those with "Backing store not supported";
// its large requests (alloc_sarray) it does not bound at all. So the
// full-image buffers are measured here before they are asked for.
#pragma once

#define JPEG_INTERNALS
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

#include "common/error_reporter.h"

// The most that the full-image buffers of a run may take together (in pxc
// the input module's store and the coefficients kept for -o).
constexpr uint64_t full_image_limit = uint64_t{512} << 20;

// Bounds the library's own virtual arrays of cinfo; they get the limit and
// room for the run's working rows on top, so that an image the checks
// below let through is never refused by the library in a second way.
void limit_library_memory(j_common_ptr cinfo);

// Ends the run through the library's error exit when a full-image buffer of
// bytes would pass full_image_limit.
void check_full_image(j_common_ptr cinfo, uint64_t bytes);
// The same end, for a buffer already found to be too large.
[[noreturn]] void refuse_full_image(j_common_ptr cinfo);

// For the stores outside the library's pools (the readers' ImageBuffer,
// pxv's kept pictures): the same end in the library's words, through the
// run's reporter; grant_full_image adds bytes to the run's count held,
// or ends the run when they would take it past full_image_limit.
[[noreturn]] void refuse_full_image(ErrorReporter& errors);
void grant_full_image(ErrorReporter& errors, uint64_t& held, uint64_t bytes);

// The allocations of a library that takes what a file asks for (libpng
// gives a text chunk the length its header claims), counted in held with
// the run's whole-image stores. A block that would take held past
// full_image_limit is not allocated: null. Each block carries its size; a
// null held (a run being torn down) frees without counting.
void* counted_alloc(uint64_t* held, size_t bytes);
void counted_free(uint64_t* held, void* block);

// The bytes of the coefficient arrays the library keeps for a whole image:
// one block of 64 two-byte coefficients per 8 x 8 block of each component,
// its block counts rounded up to whole MCUs as the library stores them.
uint64_t coefficient_bytes(const jpeg_component_info* components, int count,
                           JDIMENSION width, JDIMENSION height);
