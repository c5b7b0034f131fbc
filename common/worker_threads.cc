/*
 * Picks a thread count from 1 to 256: a valid PX_THREADS wins, otherwise the CPU affinity mask
 * decides.
 */
#include "common/worker_threads.h"

#include <sched.h>

#include <cstdlib>

namespace {

constexpr long kMostThreads = 256;

// PX_THREADS as a count, or 0 where it is not set or no count.
int16_t forced_count() {
  const char* text = std::getenv("PX_THREADS");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // Trailing text or a value out of range voids the whole setting: "4x" stops at the x and "257"
  // is too large, so both give 0.
  if (*end != '\0' || n < 1 || n > kMostThreads) return 0;
  return static_cast<int16_t>(n);
}

}  // namespace

int16_t worker_thread_count() {
  if (const int16_t forced = forced_count(); forced > 0) return forced;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  if (count < 1) return 1;
  return static_cast<int16_t>(count < kMostThreads ? count : kMostThreads);
}
