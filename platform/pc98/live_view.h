// The live view of the monitor, chosen once when the machine starts
// (PC98_SCREEN): a window on the desktop, a picture on the terminal, or
// none (snapshots only). The view watches the machine behind its monitor
// and redraws at a bounded rate of host time (pacer.h).
#pragma once

#include "platform/pc98/monitor.h"

namespace pc98 {

// Opens the view machine's settings ask for and puts it behind monitor.
void start_live_view(Machine& machine, Monitor& monitor);

}  // namespace pc98
