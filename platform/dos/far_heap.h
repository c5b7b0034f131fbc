// The far heap of the DOS runtime: memory beyond the program's 64 KiB data
// segment, in blocks that may exceed 64 KiB, with a 32-bit free size.
//
// The free size starts as what a PC-9801 with 640 KiB leaves a program of
// this size; PC98_FARHEAP=N (bytes, or N followed by K for KiB) lowers it,
// so that tests can see an allocation fail. Each block costs its size in
// whole 16-byte paragraphs plus one paragraph of bookkeeping, as DOS counts.
#pragma once

#include <cstdint>

constexpr uint32_t far_heap_default_size = 384 * 1024;

uint32_t far_free_size();
// A block of size bytes, or null when the free size does not hold it.
void* far_allocate(uint32_t size);
// Gives a block of far_allocate back; null is ignored.
void far_release(void* block);
