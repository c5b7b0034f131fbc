// The machine of this process, as the primitives of io.h and the DOS
// layer's hooks reach it: started at first use from the PC98_* settings,
// with its monitor and live view. As a BIOS does, the power-up fills the
// vectors before any program runs, and joins the DOS layer's calls.
#pragma once

namespace pc98 {

class Machine;
struct Settings;

// The machine of this process once started: machine() reaches it at
// every port access.
extern Machine* g_machine;
Machine& start_machine();

// The machine of this process, started from the environment at first use.
inline Machine& machine() { return g_machine != nullptr ? *g_machine : start_machine(); }
// The machine if something has started it, else null.
Machine* started_machine();
// A fresh machine with these settings (tests), behind a fresh monitor and
// the live view there was; the vector table's BIOS entries are set again.
Machine& restart_machine(const Settings& settings);
// The ROM's handler of the retrace interrupt: its end of interrupt.
void bios_retrace_handler();

}  // namespace pc98
