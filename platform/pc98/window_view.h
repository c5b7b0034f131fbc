// The monitor in a window of the desktop (SDL2): 640x400 scaled by the
// largest whole factor that fits the desktop, or 640x480 so scaled with
// the PC-9801 monitor's taller pixels (PC98_ASPECT=4:3). It follows the
// machine at a bounded rate, and at once at every key wait. Its title
// names the picture and, during a key wait, asks for a key
// (live_view_caption). Keys typed in it reach the program as if typed on
// the keyboard, beside those of standard input, whose end then is no
// longer an Esc. Closing the window at a key wait ends the wait as Esc
// does; closing it before (while the picture is drawn), or Ctrl-C in it,
// is a Ctrl-Break.
#pragma once

#include "platform/pc98/machine_watcher.h"

namespace pc98 {

// The view, watching machine: it shows machine's screen at once and sends
// the keys typed in it to machine's keyboard. Null, quietly, when no window
// can be had: no desktop (neither DISPLAY nor WAYLAND_DISPLAY names one, or
// it does not answer), or a build without SDL2.
MachineWatcher* open_window_view(Machine& machine);

}  // namespace pc98
