/*
 * Tests machine time first, then host time; a no from the host still uses up the machine's
 * millisecond.
 */
#include "platform/pc98/pacer.h"

namespace pc98 {

bool Pacer::due(uint64_t machine_now) {
  constexpr uint64_t machine_step = 1000000;  // ns
  if (machine_now - machine_checked_ < machine_step) return false;
  machine_checked_ = machine_now;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < interval_) return false;
  last_ = now;
  return true;
}

}  // namespace pc98
