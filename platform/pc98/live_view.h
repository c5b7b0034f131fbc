// The live view of the monitor, chosen once when the machine starts
// (PC98_SCREEN): a window on the desktop, a picture on the terminal, or
// none (snapshots only). A view hears of the machine's activity through
// attach_monitor_view and redraws at a bounded rate of host time, never per
// port access: a display module writes millions of them.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/pc98/settings.h"

namespace pc98 {

void start_live_view(const Settings& settings);

// Says when an interval of host time has passed since the last yes. The
// host's clock is read only once the machine's own time has moved on by a
// millisecond (a port access is a microsecond of it, a key wait's slice
// eighteen milliseconds), not at each of the millions of port accesses.
class Pacer {
 public:
  explicit Pacer(std::chrono::milliseconds interval) : interval_(interval) {}
  bool due();

 private:
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point last_{};
  uint64_t machine_checked_ = 0;
};

}  // namespace pc98
