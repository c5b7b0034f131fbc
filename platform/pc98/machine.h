// The emulated PC-9801: the I/O bus and the devices on it, the
// upper memory that holds the plane window, the BIOS and its keyboard, and
// machine time with the vertical retrace. It is not a CPU: the programs run
// natively and reach it through the primitives of io.h and the DOS layer's
// calls (power_up.h joins them to the machine of the process).
//
// What it shows is the monitor's business (monitor.h): the machine only
// tells its watcher of its work and of key waits.
//
// Tests reach the devices here, to read their state back, to record the
// traffic, or to run a machine of their own. Programs never include this
// header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/dos/registers.h"
#include "platform/pc98/board_slot.h"
#include "platform/pc98/bus.h"
#include "platform/pc98/bus_event.h"
#include "platform/pc98/clock.h"
#include "platform/pc98/graphics.h"
#include "platform/pc98/interrupt_controller.h"
#include "platform/pc98/keyboard.h"
#include "platform/pc98/machine_watcher.h"
#include "platform/pc98/settings.h"
#include "platform/pc98/system_devices.h"
#include "platform/pc98/zeroed_memory.h"

namespace pc98 {

class Machine {
 public:
  explicit Machine(const Settings& settings);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The CPU's side. Every access is traced and recorded, takes its time
  // and lets what falls due meanwhile happen (a retrace, an interrupt, the
  // watcher's turn). These are inline, as a display makes millions of
  // accesses, and the usual one, with none of that to do, is a step of
  // the clock and the device's handler; a write steps the clock first
  // (no write handler reads the clock) and ends in the handler.
  uint8_t in(uint16_t port) {
    const uint8_t value = bus_.read(port);
    if (quiet(port)) {
      clock_.now += Clock::port_access_time;
      return value;
    }
    return in_fully(port, value);
  }
  void out(uint16_t port, uint8_t value) {
    if (!quiet(port)) return out_fully(port, value);
    clock_.now += Clock::port_access_time;
    bus_.write(port, value);
  }
  uint16_t in_word(uint16_t port) {
    const uint16_t value = bus_.read_word(port);
    if (quiet(port)) {
      clock_.now += Clock::port_access_time;
      return value;
    }
    return in_word_fully(port, value);
  }
  void out_word(uint16_t port, uint16_t value) {
    if (!quiet(port)) return out_word_fully(port, value);
    clock_.now += Clock::port_access_time;
    bus_.write_word(port, value);
  }
  // count byte writes of bytes[0], bytes[1]... to port, as the string
  // output instruction makes them: each is an access of its own, traced
  // and timed as out's. Where nothing can come between them (no trace or
  // record, no retrace), the device takes them at once.
  void out_run(uint16_t port, const uint8_t* bytes, size_t count);
  // The loop of writes w (addressed_writes.h), each an access of its own,
  // traced and timed as out's and out_word's, in order. The steps that end
  // before anything would come between two accesses (no trace or record,
  // no interrupt controller port, no retrace or watcher's turn) go to the
  // device at once; a step reaching such a time is made one access at a
  // time, so what falls due comes after the same access as ever.
  void out_addressed(const AddressedWrites& w);
  void bios_call(Registers& regs);  // INT 18h
  uint8_t* memory(uint16_t segment, uint16_t offset);

  // What the DOS layer reports.
  void dos_call(const Registers* call);
  // A key from the keyboard (INT 18h AH=00h, INT 21h AH=07h): the program
  // waits, its time running while no key comes; a Ctrl-Break meanwhile runs
  // its handler.
  Key read_key();
  // The start of every key wait: two frames pass (nobody answers sooner),
  // then the watcher hears of it.
  void key_wait();

  // Who hears of the machine's work (the monitor); null for nobody.
  void watch(MachineWatcher* watcher) { watcher_ = watcher; }
  Keyboard& keyboard() { return keyboard_; }

  // Moves machine time on; retraces fall due on the way.
  void pass_time(uint64_t nanoseconds);

  const Settings& settings() const { return settings_; }
  const Clock& clock() const { return clock_; }
  const GraphicsDevice& graphics() const { return graphics_; }
  const InterruptController& interrupts() const { return pic_; }
  const TextGdc& text() const { return text_gdc_; }
  const Board* board() const { return slot_.board(); }
  uint64_t retraces() const { return retraces_; }
  uint64_t interrupts_delivered() const { return delivered_; }

  // Recording keeps every event from now on, for tests.
  void record(bool on) {
    recording_ = on;
    update_logging();
  }
  const std::vector<BusEvent>& recorded() const { return recorded_; }
  void clear_recording() { recorded_.clear(); }

 private:
  // The watcher hears of the machine's work at least once a millisecond of
  // machine time, and at every BIOS call and retrace.
  static constexpr uint64_t activity_interval = 1000000;

  void log(const BusEvent& event);
  void update_logging() {
    logging_ = recording_ || (!settings_.trace.empty() && !trace_failed_);
    update_quiet_until();
  }
  // Nothing but the clock's step comes with an access to port now: no
  // trace or record, no interrupt controller port, nothing falling due
  // before the access ends.
  bool quiet(uint16_t port) const {
    return port > InterruptController::mask_port &&
           clock_.now + Clock::port_access_time < quiet_until_;
  }
  // The accesses with all that may come with them; never inline, so that
  // the usual access stays a few instructions without a stack frame.
  [[gnu::noinline]] uint8_t in_fully(uint16_t port, uint8_t value);
  [[gnu::noinline]] void out_fully(uint16_t port, uint8_t value);
  [[gnu::noinline]] uint16_t in_word_fully(uint16_t port, uint16_t value);
  [[gnu::noinline]] void out_word_fully(uint16_t port, uint16_t value);
  void retrace();
  void deliver_interrupts();
  // An access's time: the clock's step, and at the deadline what is due.
  void after_access() {
    const uint64_t end = clock_.now + Clock::port_access_time;
    if (end < quiet_until_) {
      clock_.now = end;
      return;
    }
    reach_deadline(Clock::port_access_time);
  }
  [[gnu::noinline]] void reach_deadline(uint64_t nanoseconds);
  void watcher_turn();
  void update_quiet_until();
  // How many accesses from now on are quiet, whatever their ports.
  uint64_t quiet_accesses() const {
    return quiet_until_ > clock_.now ? (quiet_until_ - clock_.now - 1) / Clock::port_access_time
                                     : 0;
  }

  Settings settings_;
  Clock clock_;
  ZeroedMemory upper_memory_;  // A0000h-10FFFFh; the plane window is the graphics pages
  Bus bus_;  // before the devices: the board slot installs on it as it is made
  InterruptController pic_;
  SystemPort system_port_;
  TextGdc text_gdc_;
  GraphicsDevice graphics_;
  BoardSlot slot_;
  Keyboard keyboard_;
  MachineWatcher* watcher_ = nullptr;

  // Until then an access brings nothing but the clock's step: the next
  // retrace or the watcher's turn, or 0 while accesses are logged.
  uint64_t quiet_until_ = 0;
  uint64_t next_activity_ = 0;

  bool delivering_ = false;
  uint64_t retraces_ = 0;
  uint64_t delivered_ = 0;

  bool recording_ = false;
  bool logging_ = false;  // recording, or a trace to write
  std::vector<BusEvent> recorded_;
  std::FILE* trace_ = nullptr;
  bool trace_failed_ = false;
};

}  // namespace pc98
