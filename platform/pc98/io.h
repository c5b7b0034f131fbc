// The machine as the programs' own code reaches it, as a DOS compiler's
// runtime gives it: port input and output, the BIOS call, far memory.
//
// The display code knows the PC-9801 only through these, the key codes of
// key_codes.h, the DOS layer (platform/dos) and the ports and segments they
// name.
#pragma once

#include <cstdint>

#include "platform/dos/registers.h"
#include "platform/pc98/addressed_writes.h"

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
// Word accesses: the low byte at port, the high byte at port + 1.
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);
// The string output instruction (REP OUTSB): count byte writes to port,
// bytes[0] first.
void outsb(uint16_t port, const uint8_t* bytes, uint16_t count);
// A loop of word and byte writes that steps an address register
// (addressed_writes.h), made whole: the same writes in the same order, each
// an access of its own, as the loop written out with outpw and outp.
void outs_addressed(const AddressedWrites& writes);

// INT 18h, the PC-9801 BIOS:
//   AH=00h  waits for a key: AH = key code (key_codes.h), AL = character code
//   AH=0Ch / 0Dh  text layer shown / hidden
//   AH=40h / 41h  graphics layer shown / hidden
//   AH=42h  graphics screen mode from CH (C0h: 640x400); the plain screen
void int18(Registers& regs);

// The memory at segment:offset, as a far pointer reaches it. The machine
// has memory from segment A000h to EFFFh; a pointer made there reaches 64
// KiB on. The plane window is at A800h, B000h, B800h and E000h, 32 KiB each
// (line L at offset 80 L, the leftmost pixel in bit 7), and shows the
// drawing page: a pointer into it reaches the page that was drawn on when
// the pointer was made, so a program makes it again after selecting the
// other page (as each display does).
uint8_t* far_pointer(uint16_t segment, uint16_t offset);
