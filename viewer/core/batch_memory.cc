#include "viewer/core/batch_memory.h"

#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t huge_page = size_t{2} << 20;

size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

BatchMemory::BatchMemory(size_t size) {
  if (size < huge_page) {
    data_ = static_cast<uint8_t*>(std::malloc(size));
    return;
  }
  // A huge page's worth more than needed, to find the boundary in; what
  // lies before the boundary and past the block goes back at once.
  const size_t length = round_up(size, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
  void* mapped = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return;
  auto* start = static_cast<uint8_t*>(mapped);
  auto* block = reinterpret_cast<uint8_t*>(round_up(reinterpret_cast<uintptr_t>(start), huge_page));
  if (block > start) munmap(start, block - start);
  munmap(block + length, start + length + huge_page - (block + length));
#ifdef MADV_HUGEPAGE
  madvise(block, length, MADV_HUGEPAGE);  // only a wish: without it, small pages
#endif
  data_ = block;
  mapped_ = length;
}

BatchMemory::~BatchMemory() {
  if (mapped_ != 0)
    munmap(data_, mapped_);
  else
    std::free(data_);
}
