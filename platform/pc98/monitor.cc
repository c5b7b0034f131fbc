/*
 * Composes a machine's picture as RGB bytes, and can stretch its rows or write it as a PNG. A key
 * wait takes the whole path when there is a name pattern: the file name is made, the picture
 * composed and written, and then the view behind is told. Stretching stands apart from that path
 * and keeps its blend tables from one call to the next.
 */
#include "platform/pc98/monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <png.h>

#include "platform/pc98/machine.h"

namespace pc98 {

std::vector<uint8_t> monitor_frame(const Machine& m) {
  std::vector<uint8_t> rgb(monitor_width * monitor_height * 3, 0);
  const GraphicsDevice& graphics = m.graphics();
  if (const Board* board = m.board(); board && board->shows_picture()) {
    board->compose(rgb.data());
  } else if (!graphics.display_on()) {
    return rgb;  // black
  } else if (!graphics.pages_alternate()) {
    // A page chosen between retraces shows at once.
    graphics.compose(rgb.data(), graphics.shown_page());
  } else {
    // Both pages are composed in full, then averaged byte by byte, so red, green and blue are each
    // mixed on their own.
    std::vector<uint8_t> before(rgb.size());
    graphics.compose(rgb.data(), graphics.frame_page(0));
    graphics.compose(before.data(), graphics.frame_page(1));
    const LightMix& mix = light_mix(m.settings().gamma);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = mix.mean(rgb[i], before[i]);
  }
  return rgb;
}

namespace {

// The blends stretch_rows needs, for the gamma of the last call: one table
// for each weight, in 400ths of a stretched row.
struct Blends {
  double gamma = 0;
  std::map<int, std::vector<uint8_t>> tables;
  const std::vector<uint8_t>& of(const LightMix& mix, int weight) {
    // The tables hold for one gamma only. Another gamma empties the map, so a reference returned
    // earlier must not be kept across calls.
    if (mix.gamma() != gamma) {
      tables.clear();
      gamma = mix.gamma();
    }
    std::vector<uint8_t>& table = tables[weight];
    if (table.empty()) table = mix.blend_table(weight / double{monitor_height});
    return table;
  }
};

}  // namespace

std::vector<uint8_t> stretch_rows(const std::vector<uint8_t>& rgb, int rows,
                                  const LightMix& mix) {
  static Blends blends;
  constexpr size_t row_bytes = monitor_width * 3;
  std::vector<uint8_t> out(row_bytes * rows);
  // Lengths in 1/rows of a picture row: picture row i spans rows units from
  // i rows, stretched row j 400 units from j 400, so that it covers one
  // picture row or part of two.
  for (int j = 0; j < rows; ++j) {
    // With 480 rows, j = 1 begins at 400 in picture row 0, which ends at 480: in_first is 80, a
    // fifth from row 0 and the rest from row 1.
    const int64_t begin = int64_t{j} * monitor_height;
    const int first = static_cast<int>(begin / rows);
    const int in_first =
        static_cast<int>(std::min<int64_t>(int64_t{first + 1} * rows - begin, monitor_height));
    const uint8_t* a = rgb.data() + first * row_bytes;
    uint8_t* o = out.data() + j * row_bytes;
    if (in_first == monitor_height) {
      std::memcpy(o, a, row_bytes);
      continue;
    }
    // Row b exists: the last stretched row ends exactly where the picture does, so a row beginning
    // in the last picture row lies wholly in it and was copied above.
    const uint8_t* b = a + row_bytes;
    const std::vector<uint8_t>& blend = blends.of(mix, in_first);
    for (size_t i = 0; i < row_bytes; ++i) o[i] = blend[a[i] << 8 | b[i]];
  }
  return out;
}

bool write_monitor_png(const Machine& machine, const std::string& path) {
  const std::vector<uint8_t> rgb = monitor_frame(machine);
  png_image image;
  // libpng's simplified interface needs the structure cleared and its version set before the call.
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
    // A number longer than its run stays whole: "#" with 12 gives "12". A pattern without '#'
    // gives the same name every time.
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
