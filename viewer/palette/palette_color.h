// A palette colour, and the PC-9801's 4-bit levels (stored as v * 17).
#pragma once

#include <array>
#include <cstdint>

using PaletteColor = std::array<uint8_t, 3>;  // red, green, blue

// The nearest 4-bit level of an 8-bit value, as v * 17 (no value lies
// half-way: 17 is odd).
inline uint8_t pc98_level(int value) { return static_cast<uint8_t>((value + 8) / 17 * 17); }
