/*
 * Gives an installed port row its handler slot, or aborts when none is left.
 */
#include "platform/pc98/bus.h"

#include <cstdio>
#include <cstdlib>

namespace pc98 {

size_t Bus::add(uint16_t first, uint16_t last) {
  if (handler_count_ == handler_slots) {
    std::fprintf(stderr, "the I/O bus has no room for more port rows\n");
    std::abort();
  }
  const auto slot = static_cast<uint8_t>(handler_count_++);
  // A 16-bit counter would never pass a last of FFFFh.
  for (uint32_t port = first; port <= last; ++port) route_[port] = slot;
  return slot;
}

}  // namespace pc98
