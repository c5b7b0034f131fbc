// The live view of the monitor, chosen once when the machine starts
// (PC98_SCREEN): a window on the desktop, a picture on the terminal, or
// none (snapshots only). The view watches the machine behind its monitor
// and redraws at a bounded rate of host time (pacer.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/pc98/monitor.h"

namespace pc98 {

// Opens the view machine's settings ask for and puts it behind monitor.
void start_live_view(Machine& machine, Monitor& monitor);

// The picture the program shows, as the live views name it: its file name
// as the program was given it ("-" for standard input); the views show its
// last part. Until a program names one, they name the machine. Named after
// a view has opened, the view takes the new name.
void name_shown_picture(std::string_view file_name);

// What the live views say of the run: "pxv — photo.jpg", and while a key
// is awaited "pxv — photo.jpg — press a key (Esc ends)". The window's
// title; the terminal view's last line during a key wait.
std::string live_view_caption(bool key_awaited);
// The same for a program and a file name (tests).
std::string live_view_caption(std::string_view program, std::string_view file_name,
                              bool key_awaited);

}  // namespace pc98
