// A loop of addressed writes handed to the machine whole leaves everything
// as the same writes made one by one: the device's registers and memory,
// the clock, the retraces and interrupts that fall due on the way, the
// watcher's turns and the recorded traffic.
#include "platform/pc98/addressed_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/pc98/hpf_board.h"
#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "platform/pc98/shazou_board.h"
#include "platform/pc98/spf_board.h"

namespace {

using pc98::BoardChoice;
using pc98::Clock;
using pc98::Machine;

// A set-up access. value is narrowed to its low byte unless word is set, so a 16-bit coordinate
// such as 399 needs the third initialiser.
struct Write {
  uint16_t port, value;
  bool word = false;
};

// The fields are filled by position in the table, so a new one belongs at the end with a default.
// data_ports may hold at most three ports, because AddressedWrites has room for max_streams = 3.
struct LoopCase {
  const char* what;
  BoardChoice board;
  std::vector<Write> set_up;  // made one by one before the loop
  uint16_t address_port, first_address, count;
  std::vector<uint16_t> data_ports;
  bool words = false;       // the streams are words
  bool one_stream = false;  // every port takes the same samples (a gray row)
  // Passed before the set-up writes, so whatever time those take comes out of the distance to a
  // retrace as well.
  uint64_t start = 0;       // machine time passed before the set-up
};

// The clock at each of the watcher's turns.
class TurnRecorder : public pc98::MachineWatcher {
 public:
  // Only the time is kept: two runs agree when the watcher got as many turns at the same clock
  // values.
  void activity(Machine& m) override { turns.push_back(m.clock().now); }
  void key_wait(Machine&) override {}
  void key_wait_ended(Machine&) override {}
  std::vector<uint64_t> turns;
};

// What two runs are compared by. The defaulted comparison covers each member, so a field added
// here is checked without any change to the tests.
struct Outcome {
  uint64_t now = 0, retraces = 0, delivered = 0;
  std::vector<uint64_t> turns;
  std::vector<std::string> traffic;
  std::string registers;
  std::vector<uint8_t> frame;        // after the loop
  std::vector<uint8_t> probe_frame;  // after a few colour writes more
  bool operator==(const Outcome&) const = default;
};

// The board's state as one line of text, so that a failed comparison prints readable values. It
// starts with the board's name, which the second test relies on. A board of none of the three
// types gives just its name, display start and picture switch.
std::string registers_of(const pc98::Board& b) {
  std::string s = std::string(b.name()) + " start " + std::to_string(b.display_start()) +
                  (b.shows_picture() ? " shown" : "");
  auto add = [&s](const char* name, unsigned v) {
    s += std::string(" ") + name + std::to_string(v);
  };
  if (auto* h = dynamic_cast<const pc98::HpfBoard*>(&b)) {
    add("x", h->x()), add("y", h->y()), add("control", h->control()), add("d1", h->d1());
    // Both register banks are read back whole, so a loop write that lands in the wrong register
    // shows up too.
    for (int x = hpf::first_green_register; x <= hpf::last_green_register; ++x)
      add("g", h->green_register(x));
    for (int x = hpf::first_red_register; x <= hpf::last_red_register; ++x)
      add("r", h->red_register(x));
  } else if (auto* p = dynamic_cast<const pc98::SpfBoard*>(&b)) {
    add("x", p->x()), add("y", p->y()), add("index", p->register_index());
  } else if (auto* z = dynamic_cast<const pc98::ShazouBoard*>(&b)) {
    add("x", z->x()), add("y", z->y()), add("control", z->control()), add("d8", z->d8());
  }
  return s;
}

// A copy of the whole frame memory, including lines beyond the 400 shown, so stray writes there
// are compared as well. It is empty while the slot holds no board.
std::vector<uint8_t> frame_of(const Machine& m) {
  if (m.board() == nullptr) return {};
  const pc98::FrameMemory& f = m.board()->frame();
  return {f.at(0, 0), f.at(0, 0) + f.lines() * pc98::FrameMemory::width * 3};
}

// The case on a fresh machine: the loop handed over whole, or written out.
Outcome run(const LoopCase& c, bool whole, bool recorded) {
  pc98::Settings settings;
  settings.board = c.board;
  Machine& m = pc98::restart_machine(settings);
  TurnRecorder recorder;
  m.watch(&recorder);
  m.record(recorded);
  m.pass_time(c.start);
  for (const Write& w : c.set_up) {
    if (w.word)
      m.out_word(w.port, w.value);
    else
      m.out(w.port, static_cast<uint8_t>(w.value));
  }

  // Seeded from the case alone, so the whole run and the one-by-one run send identical samples.
  // Bytes and words are both drawn at every step, whichever of them the loop uses.
  std::mt19937 random(c.count);
  // The outer vectors get their full size here. The loop keeps pointers into the inner ones, which
  // are taken after a stream is filled and stay valid because nothing is appended to it later.
  std::vector<std::vector<uint8_t>> bytes(c.data_ports.size());
  std::vector<std::vector<uint16_t>> words(c.data_ports.size());
  AddressedWrites loop;
  loop.address_port = c.address_port;
  loop.first_address = c.first_address;
  loop.count = c.count;
  for (size_t s = 0; s < c.data_ports.size(); ++s) {
    for (int i = 0; i < c.count; ++i) {
      bytes[s].push_back(static_cast<uint8_t>(random()));
      words[s].push_back(static_cast<uint16_t>(random()));
    }
    // With one_stream every port reads stream 0, which is filled first. The other streams are
    // still generated but not sent. A null bytes pointer is what marks a stream as words.
    const size_t from = c.one_stream ? 0 : s;
    loop.data[loop.streams++] = {c.data_ports[s], c.words ? nullptr : bytes[from].data(),
                                 c.words ? words[from].data() : nullptr};
  }
  if (whole)
    m.out_addressed(loop);
  else
    each_write(
        loop, [&m](uint16_t port, uint8_t value) { m.out(port, value); },
        [&m](uint16_t port, uint16_t value) { m.out_word(port, value); });

  Outcome o;
  // Frame and registers are read before the probe writes below, which change both: port D0h, for
  // one, is the HPF's control register.
  o.frame = frame_of(m);
  if (m.board() != nullptr) o.registers = registers_of(*m.board());
  // Where the colour ports write next: the pixel the board is aimed at and,
  // on 写像, the colour it takes next.
  for (uint16_t port : {0xD8, 0xDA, 0xDC}) m.out(port, 0x5A);
  for (uint8_t value : {0x11, 0x22, 0x33, 0x44}) m.out(0xD0, value);
  o.probe_frame = frame_of(m);
  // Time, retraces, interrupts and turns are read after the probes, so they include those seven
  // writes, in both kinds of run alike.
  o.now = m.clock().now;
  o.retraces = m.retraces();
  o.delivered = m.interrupts_delivered();
  o.turns = recorder.turns;
  for (const pc98::BusEvent& e : m.recorded()) o.traffic.push_back(to_string(e));
  // The recorder is local to this function while the machine lives on, so the machine must let go
  // of it before the return.
  m.watch(nullptr);
  return o;
}

// The names are the HPF's, but the SPF and 写像 cases reach their own X and Y through the same two
// ports. D0h likewise stands twice, as hpf_control and as shazou_data.
constexpr uint16_t hpf_x = 0xD4, hpf_y = 0xD6, red = 0xD8, green = 0xDA, blue = 0xDC;
constexpr uint16_t hpf_control = 0xD0;
constexpr uint8_t frame_open = 0x40, clear_mode = 0x44;
constexpr uint16_t shazou_data = 0xD0;
// A retrace 300 steps of four accesses into a loop; the watcher's turns
// fall every thousand accesses.
constexpr uint64_t before_retrace = Clock::retrace_period - 1200 * Clock::port_access_time;

// Many cases sit on a boundary. A row from X 600 with 100 steps makes 40 inside the 640-pixel line
// and 60 past it. One from FFF0h with 40 steps makes 16 up to FFFFh, then wraps and goes on from 0
// to 23. The gray row from X 1 has 639 steps, which end exactly at the edge but are no multiple of
// sixteen.
const std::vector<LoopCase> cases = {
    {"an HPF row", BoardChoice::Hpf, {{hpf_control, frame_open}, {hpf_y, 7, true}},
     hpf_x, 0, 640, {red, green, blue}},
    {"an HPF row past the right edge", BoardChoice::Hpf,
     {{hpf_control, frame_open}, {hpf_y, 399, true}}, hpf_x, 600, 100, {red, green, blue}},
    {"an HPF row as X wraps", BoardChoice::Hpf, {{hpf_control, frame_open}, {hpf_y, 3, true}},
     hpf_x, 0xFFF0, 40, {red, green, blue}},
    {"an HPF gray row", BoardChoice::Hpf, {{hpf_control, frame_open}, {hpf_y, 0, true}}, hpf_x,
     1, 639, {red, green, blue}, false, true},
    {"HPF colours in another order", BoardChoice::Hpf,
     {{hpf_control, frame_open}, {hpf_y, 9, true}}, hpf_x, 5, 50, {blue, red, green}},
    {"an HPF row with the frame closed", BoardChoice::Hpf, {{hpf_y, 7, true}}, hpf_x, 0, 64,
     {red, green, blue}},
    {"the HPF clear of a line", BoardChoice::Hpf, {{hpf_control, clear_mode}, {hpf_y, 399, true}},
     hpf_x, 0, 640, {red}},
    {"HPF reds out of clear mode", BoardChoice::Hpf,
     {{hpf_control, frame_open}, {hpf_y, 20, true}}, hpf_x, 0, 640, {red}},
    {"the HPF green registers", BoardChoice::Hpf, {{hpf_y, 0x193, true}}, hpf_x, 0x7E, 40,
     {green}},
    {"the HPF red registers", BoardChoice::Hpf, {{hpf_control, clear_mode}, {hpf_y, 0x191, true}},
     hpf_x, 0x17E, 20, {red, green}},
    {"an HPF row across a retrace", BoardChoice::Hpf,
     {{hpf_control, frame_open}, {hpf_y, 100, true}}, hpf_x, 0, 640, {red, green, blue}, false,
     false, before_retrace},
    {"an HPF row across an interrupt", BoardChoice::Hpf,
     {{0x02, 0x00}, {0x64, 0x00}, {hpf_control, frame_open}, {hpf_y, 100, true}}, hpf_x, 0, 640,
     {red, green, blue}, false, false, before_retrace},
    {"an SPF row", BoardChoice::Spf, {{hpf_y, 3, true}}, hpf_x, 0, 640, {red, green, blue}},
    {"an SPF row past the right edge", BoardChoice::Spf, {{hpf_y, 3, true}}, hpf_x, 630, 20,
     {red, green, blue}},
    {"an SPF gray row across a retrace", BoardChoice::Spf, {{hpf_y, 399, true}}, hpf_x, 0, 640,
     {red, green, blue}, false, true, before_retrace},
    {"the SPF clear of a column", BoardChoice::Spf, {{hpf_x, 636, true}}, hpf_y, 0, 400, {red},
     true},
    {"SPF blocks at the right edge and past line 399", BoardChoice::Spf, {{hpf_x, 638, true}},
     hpf_y, 390, 20, {red}, true},
    {"SPF blocks as Y wraps", BoardChoice::Spf, {{hpf_x, 8, true}}, hpf_y, 0xFFFE, 4, {red},
     true},
    {"SPF blocks along a row", BoardChoice::Spf, {{hpf_y, 5, true}}, hpf_x, 0, 160, {red}, true},
    {"a 写像 row", BoardChoice::Shazou, {{hpf_y, 10, true}}, hpf_x, 0, 640,
     {shazou_data, shazou_data, shazou_data}},
    {"a 写像 row past the right edge", BoardChoice::Shazou, {{hpf_y, 500, true}}, hpf_x, 630, 20,
     {shazou_data, shazou_data, shazou_data}},
    {"a 写像 row beyond the frame", BoardChoice::Shazou, {{hpf_y, 600, true}}, hpf_x, 0, 16,
     {shazou_data, shazou_data, shazou_data}},
    {"写像 pixels two bytes a step", BoardChoice::Shazou, {{hpf_y, 11, true}}, hpf_x, 0, 100,
     {shazou_data, shazou_data}},
    {"a 写像 gray row across a retrace", BoardChoice::Shazou, {{hpf_y, 12, true}}, hpf_x, 0, 640,
     {shazou_data, shazou_data, shazou_data}, false, true, before_retrace},
    {"a loop reaching two devices", BoardChoice::Hpf, {{hpf_control, frame_open}}, hpf_x, 0, 16,
     {red, 0xA8, blue}},
    {"a loop through the interrupt mask", BoardChoice::Hpf, {}, hpf_x, 0, 16, {0x02}},
    {"the slot deciding on the loop's first write", BoardChoice::Auto, {}, 0xD2, 0x80, 8,
     {shazou_data, shazou_data, shazou_data}},
    {"the slot not deciding", BoardChoice::Auto, {}, hpf_x, 0, 8, {red, green, blue}},
};

}  // namespace

// Each case runs four times on a fresh machine: whole and one by one, with recording off and on.
TEST(AddressedWrites, AWholeLoopIsItsWritesOneByOne) {
  for (const LoopCase& c : cases) {
    for (bool recorded : {false, true}) {
      const Outcome whole = run(c, true, recorded);
      const Outcome one_by_one = run(c, false, recorded);
      // The verdict on the whole outcome. Frames, probe frames, retraces, interrupts and traffic
      // are compared only here; the three checks below repeat parts that print usefully, to show
      // where a difference lies.
      EXPECT_TRUE(whole == one_by_one) << c.what << (recorded ? ", recorded" : "");
      EXPECT_EQ(whole.now, one_by_one.now) << c.what;
      EXPECT_EQ(whole.registers, one_by_one.registers) << c.what;
      EXPECT_EQ(whole.turns, one_by_one.turns) << c.what;
      if (recorded) {
        // Every write of the loop was traced as its own access.
        const size_t accesses = c.set_up.size() + c.count * (1u + c.data_ports.size()) + 7;
        // The 7 are the probe writes in run, three to the colour ports and four to D0h. For the
        // plain HPF row that makes 2 + 640 * 4 + 7 = 2569. It is a lower bound because the traffic
        // holds other events too, such as interrupts.
        EXPECT_GE(whole.traffic.size(), accesses) << c.what;
      }
    }
  }
}

TEST(AddressedWrites, CasesReachRetracesInterruptsAndTurns) {
  // The cases above are worth their name: what they were to cross, they
  // cross.
  auto find = [](const char* what) {
    // Names must match the table to the letter. An unknown one yields an empty case with count 0,
    // whose loop writes nothing.
    for (const LoopCase& c : cases)
      if (std::string(c.what) == what) return c;
    return LoopCase{};
  };
  const Outcome retrace = run(find("an HPF row across a retrace"), true, false);
  // The start time stops 1200 accesses short of the retrace, and the row's 640 * 4 = 2560 accesses
  // carry the clock over it.
  EXPECT_EQ(retrace.retraces, 1u);
  EXPECT_GE(retrace.turns.size(), 3u);
  // Recorded, unlike the run above, because the interrupt's place is looked up in the traffic.
  const Outcome interrupt = run(find("an HPF row across an interrupt"), true, true);
  EXPECT_EQ(interrupt.delivered, 1u);
  const auto irq = std::find(interrupt.traffic.begin(), interrupt.traffic.end(), "irq 0a");
  // This has to stop the test: with over 2500 events in the traffic, the distance to end() would
  // pass the next check even if no interrupt had been found.
  ASSERT_NE(irq, interrupt.traffic.end());
  // Only four set-up writes come before the loop, so a place beyond 1000 shows that the interrupt
  // did not arrive ahead of it. It is due after about 1200 accesses.
  EXPECT_GT(irq - interrupt.traffic.begin(), 1000);
  // Position 0 means the text begins with that board's name. Had the slot stayed empty, registers
  // would be empty and find would give npos.
  EXPECT_EQ(run(find("the slot deciding on the loop's first write"), true, false).registers.find(
                "写像"),
            0u);
}
