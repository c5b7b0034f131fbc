#include "platform/pc98/machine.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dos/interrupts.h"

namespace pc98 {
namespace {

constexpr uint32_t upper_memory_base = 0xA0000;
constexpr uint32_t upper_memory_end = 0x110000;  // a 64 KiB offset from any segment fits
// The plane window: planes 0-2 at A800h-BFFFh, plane 3 at E000h.
constexpr uint32_t window_base = 0xA8000, window_end = 0xC0000;
constexpr uint32_t plane3_base = 0xE0000, plane3_end = 0xE8000;

}  // namespace

// The port map, each device's part declared at the top of its own file:
//   00h, 02h, 64h            interrupt controller    interrupt_controller.cc
//   31h; 60h, 62h            system port; text GDC   system_devices.cc
//   6Ah, A0h-AEh, C06h-C07h  graphics                graphics.cc
//   D0h-DFh, EEh             the full-colour board   board_slot.cc, then the
//                                                    board's (hpf_board.cc...)
Machine::Machine(const Settings& settings)
    : settings_(settings),
      upper_memory_(upper_memory_end - upper_memory_base),
      system_port_(settings.system_port),
      text_gdc_(clock_),
      graphics_(clock_, settings.system_port),
      slot_(bus_, settings.board, settings.hpf_d3) {
  pic_.install(bus_);
  system_port_.install(bus_);
  text_gdc_.install(bus_);
  graphics_.install(bus_);
  update_logging();
}

Machine::~Machine() {
  if (trace_) std::fclose(trace_);
}

void Machine::log(const BusEvent& event) {
  if (recording_) recorded_.push_back(event);
  if (settings_.trace.empty() || trace_failed_) return;
  if (trace_ == nullptr) {
    trace_ = std::fopen(settings_.trace.c_str(), "w");
    if (trace_ == nullptr) {
      trace_failed_ = true;
      update_logging();
      std::fprintf(stderr, "PC98_TRACE: cannot write %s\n", settings_.trace.c_str());
      return;
    }
    static char buffer[1 << 16];
    std::setvbuf(trace_, buffer, _IOFBF, sizeof buffer);
  }
  std::fputs(to_string(event).c_str(), trace_);
  std::fputc('\n', trace_);
}

uint8_t Machine::in_fully(uint16_t port, uint8_t value) {
  log({BusAccess::In, port, value});
  after_access();
  return value;
}

void Machine::out_fully(uint16_t port, uint8_t value) {
  log({BusAccess::Out, port, value});
  bus_.write(port, value);
  // An end of interrupt or a new mask may let a request through.
  if (port <= InterruptController::mask_port) deliver_interrupts();
  after_access();
}

uint16_t Machine::in_word_fully(uint16_t port, uint16_t value) {
  log({BusAccess::InWord, port, value});
  after_access();
  return value;
}

void Machine::out_word_fully(uint16_t port, uint16_t value) {
  log({BusAccess::OutWord, port, value});
  bus_.write_word(port, value);
  after_access();
}

void Machine::out_run(uint16_t port, const uint8_t* bytes, size_t count) {
  const bool one_by_one = logging_ || port <= InterruptController::mask_port;
  while (count > 0) {
    // The bytes written before the next retrace go to the device at once;
    // the watcher's turn waits for the end of them.
    const uint64_t before_retrace = (clock_.next_retrace() - clock_.now - 1) / Clock::port_access_time;
    const size_t n = one_by_one ? 0 : std::min<uint64_t>(count, before_retrace);
    if (n == 0) {
      out(port, *bytes++);
      --count;
      continue;
    }
    bus_.write_run(port, bytes, n);
    clock_.now += n * Clock::port_access_time;
    if (clock_.now >= next_activity_) watcher_turn();
    bytes += n;
    count -= n;
  }
}

void Machine::out_addressed(const AddressedWrites& w) {
  const uint32_t step_accesses = 1u + w.streams;
  bool interrupt_ports = w.address_port <= InterruptController::mask_port;
  for (int s = 0; s < w.streams; ++s)
    interrupt_ports |= w.data[s].port <= InterruptController::mask_port;
  uint16_t done = 0;
  while (done < w.count) {
    const uint64_t quiet_steps = interrupt_ports ? 0 : quiet_accesses() / step_accesses;
    const auto n = static_cast<uint16_t>(std::min<uint64_t>(w.count - done, quiet_steps));
    if (n == 0) {
      each_write(
          w.part(done, 1), [this](uint16_t port, uint8_t value) { out(port, value); },
          [this](uint16_t port, uint16_t value) { out_word(port, value); });
      ++done;
      continue;
    }
    bus_.write_addressed(w.part(done, n));
    clock_.now += uint64_t{n} * step_accesses * Clock::port_access_time;
    done = static_cast<uint16_t>(done + n);
  }
}

void Machine::reach_deadline(uint64_t nanoseconds) {
  pass_time(nanoseconds);
  if (clock_.now >= next_activity_) watcher_turn();
}

void Machine::watcher_turn() {
  next_activity_ = clock_.now + activity_interval;
  update_quiet_until();
  if (watcher_) watcher_->activity(*this);
}

void Machine::update_quiet_until() {
  quiet_until_ = logging_ ? 0 : std::min(clock_.next_retrace(), next_activity_);
}

uint8_t* Machine::memory(uint16_t segment, uint16_t offset) {
  const uint32_t address = static_cast<uint32_t>(segment) * 16 + offset;
  if (segment < 0xA000 || segment > 0xEFFF) {
    std::fprintf(stderr, "no memory at %04X:%04X in this machine\n", segment, offset);
    std::abort();
  }
  if (address >= window_base && address < window_end)
    return graphics_.window(0) + (address - window_base);
  if (address >= plane3_base && address < plane3_end)
    return graphics_.window(3) + (address - plane3_base);
  return upper_memory_.data() + (address - upper_memory_base);
}

void Machine::bios_call(Registers& regs) {
  log({BusAccess::Bios, 0x18, static_cast<uint16_t>(regs.ah << 8 | regs.al), regs.ch});
  pass_time(Clock::bios_call_time);
  dos_check_break();
  switch (regs.ah) {
    case 0x00: {
      const Key key = read_key();
      regs.ah = key.key_code;
      regs.al = key.character_code;
      break;
    }
    case 0x0C: text_gdc_.show(true); break;
    case 0x0D: text_gdc_.show(false); break;
    case 0x40: graphics_.set_display(true); break;
    case 0x41: graphics_.set_display(false); break;
    case 0x42: graphics_.set_screen_mode(regs.ch); break;
    default:
      std::fprintf(stderr, "INT 18h function %02Xh is not provided\n", regs.ah);
      std::abort();
  }
  if (watcher_) watcher_->activity(*this);
}

void Machine::dos_call(const Registers* call) {
  if (call) log({BusAccess::Dos, 0x21, static_cast<uint16_t>(call->ah << 8 | call->al)});
  pass_time(Clock::dos_call_time);
}

Key Machine::read_key() {
  // DOS writes to the console at once: what came before the wait (a
  // display's bell line) is out before the program blocks, also in a pipe.
  std::fflush(stdout);
  key_wait();
  keyboard_.begin_wait();
  for (;;) {
    dos_check_break();
    const Keyboard::Look look = keyboard_.look();
    if (look.key) {
      if (watcher_) watcher_->key_wait_ended(*this);
      return *look.key;
    }
    if (look.waited > 0) pass_time(look.waited);
  }
}

void Machine::key_wait() {
  // Nobody answers a prompt within two frames: what the user sees by then,
  // the alternating pages mixed, is the picture of the wait.
  pass_time(2 * Clock::retrace_period - clock_.now % Clock::retrace_period);
  if (watcher_) watcher_->key_wait(*this);
}

void Machine::pass_time(uint64_t nanoseconds) {
  const uint64_t end = clock_.now + nanoseconds;
  while (clock_.next_retrace() <= end) {
    clock_.now = clock_.next_retrace();
    update_quiet_until();  // the handler's own accesses count from the retrace
    retrace();
  }
  // A handler's own accesses may have moved time past end already.
  clock_.now = std::max(clock_.now, end);
  update_quiet_until();
}

void Machine::retrace() {
  ++retraces_;
  pic_.retrace();
  deliver_interrupts();
  graphics_.latch_frame();
  if (watcher_) watcher_->activity(*this);
}

void Machine::deliver_interrupts() {
  // The handler runs with interrupts off, as the CPU enters it; what falls
  // due meanwhile waits for its end.
  if (delivering_) return;
  delivering_ = true;
  while (auto level = pic_.next_request()) {
    pic_.acknowledge(*level);
    const uint8_t vector = InterruptController::vector_base + *level;
    log({BusAccess::Interrupt, vector, 0});
    ++delivered_;
    call_interrupt(read_vector_table(vector));
  }
  delivering_ = false;
}

}  // namespace pc98
