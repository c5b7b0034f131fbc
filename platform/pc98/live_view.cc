// The choice of the live view. The default takes what the user is
// evidently looking at: the desktop if the program runs on one, else the
// terminal its output goes to. An explicit choice that cannot be had says
// so and falls back the same way.
#include "platform/pc98/live_view.h"

#include <cstdio>

#include "platform/pc98/machine.h"
#include "platform/pc98/terminal_view.h"
#include "platform/pc98/window_view.h"

namespace pc98 {

bool Pacer::due() {
  constexpr uint64_t machine_step = 1000000;  // ns
  const uint64_t machine_now = machine().clock().now;
  if (machine_now - machine_checked_ < machine_step) return false;
  machine_checked_ = machine_now;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < interval_) return false;
  last_ = now;
  return true;
}

namespace {

bool open_default_view(const Settings& settings) {
  return open_window_view(settings) || open_terminal_view(settings);
}

}  // namespace

void start_live_view(const Settings& settings) {
  switch (settings.screen) {
    case ScreenChoice::None:
      return;
    case ScreenChoice::Default:
      open_default_view(settings);
      return;
    case ScreenChoice::Window:
      if (open_window_view(settings)) return;
      std::fprintf(stderr, "PC98_SCREEN=window: no window can be opened here\n");
      open_terminal_view(settings);
      return;
    case ScreenChoice::Terminal:
      if (open_terminal_view(settings)) return;
      std::fprintf(stderr, "PC98_SCREEN=terminal: standard output is not a terminal\n");
      return;
  }
}

}  // namespace pc98
