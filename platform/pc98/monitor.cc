#include "platform/pc98/monitor.h"

#include <cstdio>

#include "platform/pc98/machine.h"
#include "platform/pc98/png_file.h"

namespace pc98 {
namespace {

MonitorView view;

}  // namespace

std::vector<uint8_t> monitor_frame() {
  std::vector<uint8_t> rgb(monitor_width * monitor_height * 3, 0);
  const Machine& m = machine();
  if (const Board* board = m.board(); board && board->shows_picture())
    board->compose(rgb.data());
  else if (m.graphics().display_on())
    m.graphics().compose(rgb.data());
  return rgb;
}

bool write_monitor_png(const std::string& path) {
  const std::vector<uint8_t> rgb = monitor_frame();
  std::string error;
  if (!write_rgb_png(path, rgb.data(), monitor_width, monitor_height, error)) {
    std::fprintf(stderr, "PC98_SNAPSHOT: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

std::string snapshot_file_name(const std::string& pattern, unsigned number) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '#') {
      out.push_back(pattern[i++]);
      continue;
    }
    size_t run = 0;
    while (i < pattern.size() && pattern[i] == '#') ++run, ++i;
    std::string digits = std::to_string(number);
    if (digits.size() < run) digits.insert(0, run - digits.size(), '0');
    out += digits;
  }
  return out;
}

void attach_monitor_view(const MonitorView& v) { view = v; }

void monitor_activity() {
  if (view.activity) view.activity();
}

void monitor_key_wait() {
  if (view.key_wait) view.key_wait();
}

}  // namespace pc98
