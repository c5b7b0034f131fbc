/*
 * Repeats a trace's port writes and int 18 calls, line by line, on a restarted machine that keeps
 * the resulting state; lines of other forms are passed over.
 */
#include "tests/support/machine_replay.h"

#include <cstdio>
#include <fstream>

Replay replay_trace(const std::string& trace, const pc98::Settings& settings,
                    bool until_key_wait) {
  Replay replay;
  std::ifstream in(trace);
  if (!in) return replay;
  replay.read = true;
  pc98::Machine& m = pc98::restart_machine(settings);
  uint16_t last_start = 0;
  std::string line;
  while (std::getline(in, line)) {
    unsigned port = 0, value = 0, ah = 0, ch = 0;
    if (std::sscanf(line.c_str(), "outw %x %x", &port, &value) == 2) {
      // Looked at before this write goes out, so it sees what the earlier writes left. Comparison
      // begins at 0, so an initial start of 0 is not recorded.
      if (port == 0xD6 && m.board() && m.board()->display_start() != last_start) {
        last_start = m.board()->display_start();
        replay.display_starts.push_back(last_start);
      }
      m.out_word(static_cast<uint16_t>(port), static_cast<uint16_t>(value));
    } else if (std::sscanf(line.c_str(), "out %x %x", &port, &value) == 2) {
      m.out(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
    } else if (std::sscanf(line.c_str(), "int 18 ah=%x ch=%x", &ah, &ch) >= 1) {
      if (ah == 0x00) {
        if (until_key_wait) break;
        continue;  // a key read: nothing to replay
      }
      Registers regs;
      regs.ah = static_cast<uint8_t>(ah);
      regs.ch = static_cast<uint8_t>(ch);
      m.bios_call(regs);
    } else if (line == "int 21 ah=07" && until_key_wait) {
      break;
    }
  }
  return replay;
}
