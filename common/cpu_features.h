// What the processor can run, asked the first time a kernel is chosen.
// The compiler's own __builtin_cpu_supports would do, but using it links
// a constructor that questions the processor at the start of every run,
// help texts and conversions that never choose a kernel included; under a
// hypervisor each of its dozen questions is a trap, together about a tenth
// of a small run's start. Where the C library tells what its loader found,
// the processor is not questioned again at all.
#pragma once

bool cpu_has_ssse3();
// AVX2, and the system saves the wide registers across task switches.
bool cpu_has_avx2();
// AVX-512 with its byte instructions and byte permutes (F, BW, VBMI), and
// the system saves the 512-bit registers and the masks.
bool cpu_has_avx512_vbmi();
