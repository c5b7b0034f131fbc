// Machine time. It moves only with the program's own steps (every port
// access, BIOS and DOS call costs a fixed time) and with the time a key
// wait spends blocked, never with the host's speed: a run with the same
// input sees the same retraces, handler calls and status polls.
#pragma once

#include <cstdint>

namespace pc98 {

struct Clock {
  // 56.4 Hz. Retrace k (k >= 1) begins the vertical blank at k periods.
  static constexpr uint64_t retrace_period = 17730496;
  // About 40 of the 440 lines of a frame.
  static constexpr uint64_t blank_time = 1612000;

  static constexpr uint64_t port_access_time = 1000;
  static constexpr uint64_t bios_call_time = 20000;
  static constexpr uint64_t dos_call_time = 20000;

  uint64_t now = 0;

  bool in_vertical_blank() const {
    return now >= retrace_period && now % retrace_period < blank_time;
  }
  uint64_t next_retrace() const { return (now / retrace_period + 1) * retrace_period; }
};

}  // namespace pc98
