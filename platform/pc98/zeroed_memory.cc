#include "platform/pc98/zeroed_memory.h"

#include <cstdio>
#include <cstdlib>

namespace pc98 {

// Blocks this large come from the system's own zeroed pages, which calloc
// does not clear again.
ZeroedMemory::ZeroedMemory(size_t size) : bytes_(static_cast<uint8_t*>(std::calloc(size, 1))) {
  if (!bytes_) {
    std::fprintf(stderr, "the machine has no room for its memory (%zu bytes)\n", size);
    std::abort();
  }
}

void ZeroedMemory::Release::operator()(uint8_t* bytes) const { std::free(bytes); }

}  // namespace pc98
