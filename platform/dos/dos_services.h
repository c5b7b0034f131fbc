// The DOS function calls of INT 21h that the programs make, and the end of
// a program. Vectors (AH=25h/35h) take function pointers, so they have
// their own calls in interrupts.h.
//
//   AH=07h  key without echo: AL = character code
//   AH=08h  the same (Ctrl-Break is checked by every call here anyway)
//   AH=4Ch  end the program with exit status AL
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

void int21(Registers& regs);

// INT 21h AH=4Ch: output is flushed, the terminal set back, files closed.
[[noreturn]] void dos_exit(uint8_t status);
