// The interrupt vector table and the Ctrl-Break hook. The DOS calls that
// read and set a vector are in dos_services.h.
//
// Handlers are plain functions. On the real machine they are far procedures
// entered with the flags pushed; here "calling a handler as an interrupt"
// is a call, and an empty vector (0) stands for a bare IRET.
//
// Ctrl-Break is SIGINT: the signal is only noted, and the handler in vector
// 23h runs at the next DOS or BIOS call or key wait, as DOS runs it. The
// signal is caught only while a program handler is installed there;
// otherwise SIGINT ends the process as any host program.
#pragma once

#include <cstdint>

using InterruptHandler = void (*)();

constexpr uint8_t ctrl_break_vector = 0x23;

// Calls handler as the CPU enters an interrupt; a null handler does nothing.
void call_interrupt(InterruptHandler handler);

// The table itself, as the hardware and the BIOS reach it: no DOS call.
InterruptHandler read_vector_table(uint8_t number);
void write_vector_table(uint8_t number, InterruptHandler handler);

// Runs the Ctrl-Break handler when a Ctrl-Break is pending (never nested).
// If the handler returns, the program goes on, as under DOS.
void dos_check_break();

// Notes a Ctrl-Break as SIGINT does, for a live view whose window closes.
void dos_raise_break();

// Platform use: catch SIGINT from now on (the DOS call that installs a
// Ctrl-Break handler, and the terminal when it takes raw mode). While no
// Ctrl-Break handler is installed the signal still ends the process;
// restore, once given, runs first (the terminal's, to set it back).
void catch_interrupt_signal(void (*restore)() = nullptr);
