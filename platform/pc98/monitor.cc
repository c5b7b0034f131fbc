#include "platform/pc98/monitor.h"

#include <cstdio>
#include <cstring>
#include <png.h>

#include "platform/pc98/machine.h"

namespace pc98 {

std::vector<uint8_t> monitor_frame(const Machine& m) {
  std::vector<uint8_t> rgb(monitor_width * monitor_height * 3, 0);
  if (const Board* board = m.board(); board && board->shows_picture())
    board->compose(rgb.data());
  else if (m.graphics().display_on())
    m.graphics().compose(rgb.data());
  return rgb;
}

bool write_monitor_png(const Machine& machine, const std::string& path) {
  const std::vector<uint8_t> rgb = monitor_frame(machine);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = monitor_width;
  image.height = monitor_height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "PC98_SNAPSHOT: cannot write %s: %s\n", path.c_str(), image.message);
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

void Monitor::key_wait(Machine& machine) {
  if (!snapshot_.empty()) write_monitor_png(machine, snapshot_file_name(snapshot_, ++snapshots_));
  if (view_) view_->key_wait(machine);
}

}  // namespace pc98
