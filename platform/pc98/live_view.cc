// The choice of the live view. The default takes what the user is
// evidently looking at: the desktop if the program runs on one, else the
// terminal it runs on (its output's, or with the output redirected, the
// controlling terminal). An explicit choice that cannot be had says so and
// falls back the same way.
#include "platform/pc98/live_view.h"

#include <cerrno>
#include <cstdio>

#include "platform/pc98/machine.h"
#include "platform/pc98/terminal_view.h"
#include "platform/pc98/window_view.h"

namespace pc98 {
namespace {

// The file name the program named; empty until it names one.
std::string& shown_picture() {
  static std::string name;
  return name;
}

MachineWatcher* open_view(Machine& machine) {
  const Settings& settings = machine.settings();
  switch (settings.screen) {
    case ScreenChoice::None:
      return nullptr;
    case ScreenChoice::Default:
      if (MachineWatcher* window = open_window_view(machine)) return window;
      return open_terminal_view(machine);
    case ScreenChoice::Window:
      if (MachineWatcher* window = open_window_view(machine)) return window;
      std::fprintf(stderr, "PC98_SCREEN=window: no window can be opened here\n");
      return open_terminal_view(machine);
    case ScreenChoice::Terminal:
      if (MachineWatcher* terminal = open_terminal_view(machine)) return terminal;
      std::fprintf(stderr, "PC98_SCREEN=terminal: no terminal to draw on\n");
      return nullptr;
  }
  return nullptr;
}

}  // namespace

void start_live_view(Machine& machine, Monitor& monitor) {
  monitor.attach_view(open_view(machine));
}

void name_shown_picture(std::string_view file_name) { shown_picture() = file_name; }

std::string live_view_caption(std::string_view program, std::string_view file_name,
                              bool key_awaited) {
  std::string picture;
  if (file_name.empty())
    picture = "PC-9801";
  else if (file_name == "-")
    picture = "standard input";
  else
    picture = file_name.substr(file_name.find_last_of('/') + 1);
  std::string caption = std::string(program) + " — " + picture;
  if (key_awaited) caption += " — press a key (Esc ends)";
  return caption;
}

std::string live_view_caption(bool key_awaited) {
  return live_view_caption(program_invocation_short_name, shown_picture(), key_awaited);
}

}  // namespace pc98
