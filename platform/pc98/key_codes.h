// PC-9801 key codes: a key's position on the keyboard, as INT 18h AH=00h
// returns it in AH beside the character code in AL. Only the keys whose
// position matters to a program are named; the others are in the
// keyboard's table (keyboard.cc).
#pragma once

#include <cstdint>

constexpr uint8_t key_esc = 0x00;
constexpr uint8_t key_backspace = 0x0E;
constexpr uint8_t key_return = 0x1C;
constexpr uint8_t key_space = 0x34;
constexpr uint8_t key_up = 0x3A;
constexpr uint8_t key_left = 0x3B;
constexpr uint8_t key_right = 0x3C;
constexpr uint8_t key_down = 0x3D;
// The code of a character that no key of the keyboard makes.
constexpr uint8_t key_none = 0xFF;
