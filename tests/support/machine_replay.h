// A PC98_TRACE file played back into a fresh emulated machine inside the
// test's own process, so that a test reads the devices' decoded state (a
// board's registers, its display start, the layers) as the program left
// them, after the program has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

struct Replay {
  bool read = false;  // the trace could be read
  // The board's display start each time it had changed when a Y address
  // was next set: once per scroll, the in-between values of a two-byte
  // display start left out.
  std::vector<uint16_t> display_starts;
};

// Replays the writes and BIOS calls of trace into pc98::machine(), started
// afresh with settings; reads are the program's own and are skipped. With
// until_key_wait the replay stops at the first key wait, the moment the
// program's snapshot shows.
Replay replay_trace(const std::string& trace, const pc98::Settings& settings = {},
                    bool until_key_wait = false);
