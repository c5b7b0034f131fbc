// When a live view may look at the host's clock and redraw: never per port
// access, as a display module makes millions of them.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc98 {

// Says when an interval of host time has passed since the last yes. The
// host's clock is read only once the machine's own time has moved on by a
// millisecond (a port access is a microsecond of it, a key wait's slice
// eighteen milliseconds), not at each of the millions of port accesses.
class Pacer {
 public:
  explicit Pacer(std::chrono::milliseconds interval) : interval_(interval) {}
  // machine_now: the machine's clock, in nanoseconds.
  bool due(uint64_t machine_now);

 private:
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point last_{};
  uint64_t machine_checked_ = 0;
};

}  // namespace pc98
