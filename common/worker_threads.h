// How many threads a step that splits cleanly may spread over (the PNG
// writer's deflate): the cores this process may run on, as its CPU
// affinity says, and one when that cannot be read. The bytes such a step
// writes never depend on the count.
//
// PX_THREADS=N sets the count instead (1 to 256); it is read here and
// nowhere else, and is there for the tests, which check with it that the
// output is the same for every count.
#pragma once

#include <cstdint>

int16_t worker_thread_count();
