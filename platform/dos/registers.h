// The general registers a software interrupt (INT 18h, INT 21h) reads and
// sets, in their byte halves as the services name them: AH selects the
// function, AL, CH... carry its values in and out.
#pragma once

#include <cstdint>

struct Registers {
  uint8_t al = 0, ah = 0;
  uint8_t bl = 0, bh = 0;
  uint8_t cl = 0, ch = 0;
  uint8_t dl = 0, dh = 0;
};
