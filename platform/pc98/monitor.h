// The monitor: what a machine's screen shows at any moment. A board's
// picture while the board shows it; else the PC-9801 graphics while they
// are on (the shown page through the palette, a 4-bit intensity v as 17v,
// the 256-colour palette's bytes with their nibbles exchanged back, the
// GDC's display areas); else black. While the pages alternate, each sample
// is the mean of the two pages', (a + b + 1) / 2, as the eye mixes them.
//
// The monitor watches the machine: it writes PC98_SNAPSHOT's picture at
// every key wait, and passes the machine's work and key waits on to the
// live view behind it (a window, a terminal picture), which composes the
// picture when it wants to redraw.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc98/machine_watcher.h"

namespace pc98 {

constexpr int monitor_width = 640;
constexpr int monitor_height = 400;

// The picture of machine now: 640x400 RGB, top row first.
std::vector<uint8_t> monitor_frame(const Machine& machine);

// Writes the picture as a 640x400 RGB PNG; false (and a message on the
// error stream) when the file cannot be written.
bool write_monitor_png(const Machine& machine, const std::string& path);

// pattern with each run of '#' replaced by number, zero-padded to the
// run's length: "shot-##.png" and 3 give "shot-03.png".
std::string snapshot_file_name(const std::string& pattern, unsigned number);

class Monitor final : public MachineWatcher {
 public:
  // snapshot: PC98_SNAPSHOT's file name pattern; empty, no snapshots.
  explicit Monitor(std::string snapshot) : snapshot_(std::move(snapshot)) {}

  // The live view from now on; null for none.
  void attach_view(MachineWatcher* view) { view_ = view; }
  MachineWatcher* view() const { return view_; }
  unsigned snapshots_written() const { return snapshots_; }

  void activity(Machine& machine) override {
    if (view_) view_->activity(machine);
  }
  // The snapshot first, then the view.
  void key_wait(Machine& machine) override;

 private:
  std::string snapshot_;
  unsigned snapshots_ = 0;
  MachineWatcher* view_ = nullptr;
};

}  // namespace pc98
