#include "platform/pc98/power_up.h"

#include <memory>

#include "platform/dos/interrupts.h"
#include "platform/dos/machine_hooks.h"
#include "platform/pc98/live_view.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/monitor.h"

namespace pc98 {
namespace {

constexpr uint8_t retrace_vector =
    InterruptController::vector_base + InterruptController::retrace_level;

// The machine and the monitor it tells; the monitor outlives the machine.
struct Process {
  std::unique_ptr<Monitor> monitor;
  std::unique_ptr<Machine> machine;
};

// Made at power-up, before any record of the program's run, so that it
// goes after them when the process ends: the machine and its trace outlive
// whatever the run's records do as they go.
Process& process() {
  static Process the_process;
  return the_process;
}

void start(const Settings& settings, MachineWatcher* view) {
  Process& p = process();
  g_machine = nullptr;
  p.machine.reset();
  p.monitor = std::make_unique<Monitor>(settings.snapshot);
  p.monitor->attach_view(view);
  p.machine = std::make_unique<Machine>(settings);
  p.machine->watch(p.monitor.get());
  g_machine = p.machine.get();
}

// Console output alone does not start the machine: the encoder and the file
// outputs write to the console and never need it.
void on_dos_call(const Registers* call) {
  if (call)
    machine().dos_call(call);
  else if (Machine* m = started_machine())
    m->dos_call(call);
}

uint8_t on_read_character() { return machine().read_key().character_code; }

}  // namespace

constinit Machine* g_machine = nullptr;

void power_up() {
  process();
  write_vector_table(retrace_vector, bios_retrace_handler);
  install_machine_hooks({on_dos_call, on_read_character});
}

Machine& start_machine() {
  Process& p = process();
  if (!p.machine) {
    start(Settings::from_environment(), nullptr);
    start_live_view(*p.machine, *p.monitor);
  }
  return *p.machine;
}

Machine* started_machine() { return process().machine.get(); }

Machine& restart_machine(const Settings& settings) {
  const Process& p = process();
  start(settings, p.monitor ? p.monitor->view() : nullptr);
  power_up();
  return *p.machine;
}

void bios_retrace_handler() {
  machine().out(InterruptController::command_port, InterruptController::end_of_interrupt);
}

}  // namespace pc98
