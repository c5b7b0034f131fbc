/*
 * Lays a byte budget over malloc. Allocation charges a block's rounded cost and stores it in front
 * of the block; release reads it back and refunds it, so callers need not pass a size.
 */
#include "platform/dos/far_heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t paragraph = 16;

uint32_t configured_size() {
  const char* text = std::getenv("PC98_FARHEAP");
  if (text == nullptr || *text == '\0') return far_heap_default_size;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*end == 'K' || *end == 'k') {
    value *= 1024;
    ++end;
  }
  if (end == text || *end != '\0') {
    std::fprintf(stderr, "PC98_FARHEAP=%s is not a size; using %u bytes\n", text,
                 far_heap_default_size);
    return far_heap_default_size;
  }
  // The variable can only lower the limit: 512K is 524288, above 393216, so the default stays.
  return value < far_heap_default_size ? static_cast<uint32_t>(value)
                                       : far_heap_default_size;
}

uint32_t free_bytes() {
  static uint32_t size = configured_size();
  return size;
}

uint32_t used_bytes = 0;

// The bookkeeping paragraph in front of every block holds its cost.
uint32_t cost_of(uint32_t size) {
  // 100 bytes round up to 112, plus 16 makes 128.
  return (size + paragraph - 1) / paragraph * paragraph + paragraph;
}

}  // namespace

uint32_t far_free_size() { return free_bytes() - used_bytes; }

void* far_allocate(uint32_t size) {
  // The plain size is tested first because cost_of wraps near the 32-bit limit: 0xFFFFFFFF would
  // cost just 16.
  if (size == 0 || size > far_free_size() || cost_of(size) > far_free_size())
    return nullptr;
  const uint32_t cost = cost_of(size);
  auto* block = static_cast<unsigned char*>(std::malloc(cost));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &cost, sizeof cost);
  used_bytes += cost;
  return block + paragraph;
}

void far_release(void* block) {
  if (block == nullptr) return;
  auto* start = static_cast<unsigned char*>(block) - paragraph;
  uint32_t cost;
  std::memcpy(&cost, start, sizeof cost);
  used_bytes -= cost;
  std::free(start);
}
