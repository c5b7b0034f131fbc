// The monitor: what the screen shows at any moment. A board's picture
// while the board shows it; else the PC-9801 graphics while they are on
// (the shown page through the palette, a 4-bit intensity v as 17v, the
// 256-colour palette's bytes with their nibbles exchanged back, the GDC's
// display areas); else black. While the pages alternate, each sample is the
// mean of the two pages', (a + b + 1) / 2, as the eye mixes them.
//
// PC98_SNAPSHOT writes the picture as a PNG at every key wait. A live view
// (a window, a terminal picture) attaches itself here: it hears of activity
// and of key waits and composes the picture when it wants to redraw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc98 {

constexpr int monitor_width = 640;
constexpr int monitor_height = 400;

// The picture now: 640x400 RGB, top row first.
std::vector<uint8_t> monitor_frame();

// Writes the picture as a 640x400 RGB PNG; false (and a message on the
// error stream) when the file cannot be written.
bool write_monitor_png(const std::string& path);

// pattern with each run of '#' replaced by number, zero-padded to the
// run's length: "shot-##.png" and 3 give "shot-03.png".
std::string snapshot_file_name(const std::string& pattern, unsigned number);

struct MonitorView {
  // Called after every port access, BIOS call and retrace: keep it cheap.
  void (*activity)() = nullptr;
  // The program waits for a key; the snapshot, if any, is written.
  void (*key_wait)() = nullptr;
};
void attach_monitor_view(const MonitorView& view);

// For the machine.
void monitor_activity();
void monitor_key_wait();

}  // namespace pc98
