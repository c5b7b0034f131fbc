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
//   PC98_SCREEN=V     the live view: window, terminal or none (default: a
//                     window where a display exists, else the terminal of
//                     standard output or else the controlling terminal,
//                     else none)
//   PC98_ASPECT=A     the shape of a pixel in the live views: 1:1 (default)
//                     or 4:3, the PC-9801 monitor's: its 640x400 fills a 4:3
//                     screen, each pixel 1.2 times as tall as wide
//   PC98_GAMMA=G      the monitor's gamma, for the light the eye mixes
//                     (light_mix.h): a number above 0 up to 10; default 2.2
//   PC98_SDL2=F       the SDL2 library file the window view loads (default:
//                     the one the program was built with)
#pragma once

#include <cstdint>
#include <string>

namespace pc98 {

enum class BoardChoice { Auto, None, Hpf, Spf, Shazou };
enum class ScreenChoice { Default, Window, Terminal, None };

struct Settings {
  uint8_t system_port = 0x00;
  uint8_t hpf_d3 = 0x80;
  BoardChoice board = BoardChoice::Auto;
  std::string snapshot;
  std::string trace;
  ScreenChoice screen = ScreenChoice::Default;
  bool tall_pixels = false;  // PC98_ASPECT=4:3
  double gamma = 2.2;
  std::string window_library;  // empty: the build's own

  // Bad values are reported on the error stream and left at the default.
  static Settings from_environment();
  // PC98_ASPECT alone, for a program that lays a picture out for the
  // monitor before any machine has started (monitor_shape.h).
  static bool tall_pixels_from_environment();
};

}  // namespace pc98
