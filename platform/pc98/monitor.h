// The monitor: what a machine's screen shows at any moment. A board's
// picture while the board shows it; else the PC-9801 graphics while they
// are on (the shown page through the palette, a 4-bit intensity v as 17v,
// the 256-colour palette's bytes with their nibbles exchanged back, the
// GDC's display areas); else black. While the pages alternate, each sample
// is the value of the mean of the two pages' light, as the eye mixes them
// (light_mix.h, with PC98_GAMMA's gamma).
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

#include "platform/pc98/light_mix.h"
#include "platform/pc98/machine_watcher.h"

namespace pc98 {

constexpr int monitor_width = 640;
constexpr int monitor_height = 400;

// The picture of machine now: 640x400 RGB, top row first.
std::vector<uint8_t> monitor_frame(const Machine& machine);

// The height of the picture in the live views with the PC-9801 monitor's
// pixels (PC98_ASPECT=4:3): 640x400 on a 4:3 screen, 1.2 times as tall.
constexpr int monitor_tall_height = 480;

// The 640x400 picture rgb stretched to rows rows (400 or more), each row
// the light of the picture rows it covers, weighted by how much of it each
// covers: every picture row gives the same light in all, none is repeated
// more than another. 480 rows give twelve for every ten: where a row of
// the stretch straddles two picture rows, their light is blended in
// fifths.
std::vector<uint8_t> stretch_rows(const std::vector<uint8_t>& rgb, int rows,
                                  const LightMix& mix);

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
  void key_wait_ended(Machine& machine) override {
    if (view_) view_->key_wait_ended(machine);
  }

 private:
  std::string snapshot_;
  unsigned snapshots_ = 0;
  MachineWatcher* view_ = nullptr;
};

}  // namespace pc98
