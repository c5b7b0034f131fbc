// What watches a machine from outside: the monitor, and behind it a live
// view. The machine tells it of its work and of every key wait and hands
// it itself, so that a watcher never reaches for a machine of its own.
#pragma once

namespace pc98 {

class Machine;

class MachineWatcher {
 public:
  // After every BIOS call and retrace, and after a port access at least
  // once a millisecond of machine time (a thousand accesses): keep it
  // cheap.
  virtual void activity(Machine& machine) = 0;
  // The program waits for a key: the screen is what the user looks at.
  virtual void key_wait(Machine& machine) = 0;
  // The wait has its key; the program goes on (or waits again at once, as
  // while a tall picture is browsed).
  virtual void key_wait_ended(Machine& machine) = 0;

 protected:
  ~MachineWatcher() = default;
};

}  // namespace pc98
