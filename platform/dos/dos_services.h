// The DOS function calls of INT 21h that the programs make, and the end of
// a program. Vectors (AH=25h/35h) take function pointers, so they have
// calls of their own.
//
//   AH=07h  key without echo: AL = character code (the machine's keyboard)
//   AH=08h  the same (Ctrl-Break is checked by every call here anyway)
//   AH=25h  set_vector          AH=35h  get_vector
//   AH=4Ch  end the program with exit status AL
#pragma once

#include <cstdint>

#include "platform/dos/interrupts.h"
#include "platform/dos/registers.h"

void int21(Registers& regs);

InterruptHandler get_vector(uint8_t number);
// Installing a Ctrl-Break handler (vector 23h) catches SIGINT from then on.
void set_vector(uint8_t number, InterruptHandler handler);

// INT 21h AH=4Ch: output is flushed, the terminal set back, files closed.
[[noreturn]] void dos_exit(uint8_t status);
