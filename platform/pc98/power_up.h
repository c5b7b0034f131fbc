// The machine of this process, as the primitives of io.h and the DOS
// layer's hooks reach it. pxv's main powers it up first thing, as a BIOS
// fills the vectors before any program runs: the retrace vector gets the
// ROM's handler and the DOS layer's calls and key waits reach the machine.
// The machine itself (its devices, monitor, trace and live view, from the
// PC98_* settings) starts at its first use: the first port access, BIOS or
// DOS call of a display. A run that writes a file never starts one, and
// pxc, which has no screen, never powers one up.
#pragma once

namespace pc98 {

class Machine;
struct Settings;

// Installs the vector table's BIOS entries and the DOS layer's hooks; once
// is enough, again does no harm. Nothing of the machine runs before it.
void power_up();

// The machine of this process once started: machine() reaches it at
// every port access.
extern Machine* g_machine;
Machine& start_machine();

// The machine of this process, started from the environment at first use.
inline Machine& machine() { return g_machine != nullptr ? *g_machine : start_machine(); }
// The machine if something has started it, else null.
Machine* started_machine();
// A fresh machine with these settings (tests), behind a fresh monitor and
// the live view there was, powered up again.
Machine& restart_machine(const Settings& settings);
// The ROM's handler of the retrace interrupt: its end of interrupt.
void bios_retrace_handler();

}  // namespace pc98
