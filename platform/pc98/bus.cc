#include "platform/pc98/bus.h"

#include <cstdio>
#include <cstdlib>

namespace pc98 {

void Bus::add(const Handler& h, uint16_t first, uint16_t last) {
  // The route holds a byte: the machine's few devices have far fewer rows.
  if (handler_count_ == handlers_.size()) {
    std::fprintf(stderr, "the I/O bus has no room for more port rows\n");
    std::abort();
  }
  const auto index = static_cast<uint8_t>(handler_count_++);
  handlers_[index] = h;
  for (uint32_t port = first; port <= last; ++port) route_[port] = index;
}

}  // namespace pc98
