// The machine's settings, from PC98_* environment variables. Only the
// platform reads them; the programs above know nothing of the emulation.
//
//   PC98_PORT31=N     the byte system port 31h reads (bit 7 clear: the GDC
//                     runs in mixed mode); default 0
//   PC98_BOARD=NAME   the full-colour board in the slot: hpf, spf, shazou
//                     (写像), none, or auto (default: the board that the
//                     first access to ports D0h-EEh belongs to)
//   PC98_HPF_D3=N     the byte the HPF board's port D3h holds at power-up;
//                     default 80h
//   PC98_SNAPSHOT=F   the monitor's picture to the PNG file F at each key
//                     wait; a run of '#' in F becomes the wait's number
//   PC98_TRACE=F      every port access, BIOS and DOS call and interrupt of
//                     the run as a line of text in F
#pragma once

#include <cstdint>
#include <string>

namespace pc98 {

enum class BoardChoice { Auto, None, Hpf, Spf, Shazou };

struct Settings {
  uint8_t system_port = 0x00;
  uint8_t hpf_d3 = 0x80;
  BoardChoice board = BoardChoice::Auto;
  std::string snapshot;
  std::string trace;

  // Bad values are reported on the error stream and left at the default.
  static Settings from_environment();
};

}  // namespace pc98
