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
Process process;

void start(const Settings& settings, MachineWatcher* view) {
  g_machine = nullptr;
  process.machine.reset();
  process.monitor = std::make_unique<Monitor>(settings.snapshot);
  process.monitor->attach_view(view);
  process.machine = std::make_unique<Machine>(settings);
  process.machine->watch(process.monitor.get());
  g_machine = process.machine.get();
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

struct PowerUp {
  PowerUp() {
    write_vector_table(retrace_vector, bios_retrace_handler);
    install_machine_hooks({on_dos_call, on_read_character});
  }
} power_up;

}  // namespace

Machine* g_machine = nullptr;

Machine& start_machine() {
  if (!process.machine) {
    start(Settings::from_environment(), nullptr);
    start_live_view(*process.machine, *process.monitor);
  }
  return *process.machine;
}

Machine* started_machine() { return process.machine.get(); }

Machine& restart_machine(const Settings& settings) {
  start(settings, process.monitor ? process.monitor->view() : nullptr);
  write_vector_table(retrace_vector, bios_retrace_handler);
  return *process.machine;
}

void bios_retrace_handler() {
  machine().out(InterruptController::command_port, InterruptController::end_of_interrupt);
}

}  // namespace pc98
