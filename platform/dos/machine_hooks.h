// What the DOS layer tells the machine beneath it, and the one service it
// takes from it: the keyboard. DOS calls and key waits are where time
// passes for a program without threads, so the machine model (vertical
// retrace, snapshots, a live view) runs from here. Nothing is called while
// no machine has installed itself, as when the encoder runs.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"

struct MachineHooks {
  // At the start of every DOS call, before it acts. call holds the INT 21h
  // registers, or is null for console output.
  void (*dos_call)(const Registers* call) = nullptr;
  // INT 21h AH=07h/08h: waits for a key on the machine's keyboard and gives
  // its character code.
  uint8_t (*read_character)() = nullptr;
};

void install_machine_hooks(const MachineHooks& hooks);
const MachineHooks& machine_hooks();

// Where a DOS call begins: the machine's time passes, then a Ctrl-Break
// noted since the last call runs the program's handler. INT 21h, console
// output and key waits go through here; the BIOS calls use it too.
void dos_call_point(const Registers* call);
