/*
 * Weighs whole-image requests against full_image_limit before any memory is taken; too large a
 * request ends the run or, in counted_alloc, gives null. grant_full_image and counted_alloc add to
 * a count the caller owns, so stores that pass the same count share one limit, while
 * check_full_image judges one request by itself.
 */
#include "common/memory_limit.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "common/jpeg_messages.h"

namespace {

constexpr uint64_t working_room = uint64_t{64} << 20;

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

void limit_library_memory(j_common_ptr cinfo) {
  cinfo->mem->max_memory_to_use = static_cast<long>(full_image_limit + working_room);
}

void check_full_image(j_common_ptr cinfo, uint64_t bytes) {
  if (bytes > full_image_limit) refuse_full_image(cinfo);
}

void refuse_full_image(j_common_ptr cinfo) {
  ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 4);
  std::abort();  // not reached: the error exit ends the run
}

void refuse_full_image(ErrorReporter& errors) {
  fail_in_library_words(errors, JERR_OUT_OF_MEMORY, 4);
}

void grant_full_image(ErrorReporter& errors, uint64_t& held, uint64_t bytes) {
  // Testing bytes alone first keeps the sum from wrapping: with both terms at most 512 MiB it
  // stays within 1 GiB.
  if (bytes > full_image_limit || held + bytes > full_image_limit) refuse_full_image(errors);
  held += bytes;
}

namespace {

// The size in front of every counted block, as large as malloc's alignment.
constexpr size_t size_room = alignof(std::max_align_t);

}  // namespace

void* counted_alloc(uint64_t* held, size_t bytes) {
  if (held == nullptr || bytes > full_image_limit || *held + bytes > full_image_limit)
    return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(bytes + size_room));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = bytes;
  *held += bytes;
  // The caller's pointer lies size_room past malloc's, so only counted_free may release it.
  return block + size_room;
}

void counted_free(uint64_t* held, void* block) {
  if (block == nullptr) return;
  unsigned char* start = static_cast<unsigned char*>(block) - size_room;
  if (held != nullptr) *held -= *reinterpret_cast<size_t*>(start);
  std::free(start);
}

uint64_t coefficient_bytes(const jpeg_component_info* components, int count,
                           JDIMENSION width, JDIMENSION height) {
  int max_h = 1, max_v = 1;
  for (int c = 0; c < count; ++c) {
    max_h = std::max(max_h, components[c].h_samp_factor);
    max_v = std::max(max_v, components[c].v_samp_factor);
  }
  uint64_t blocks = 0;
  for (int c = 0; c < count; ++c) {
    const uint64_t h = std::max(components[c].h_samp_factor, 1);
    const uint64_t v = std::max(components[c].v_samp_factor, 1);
    const uint64_t across = ceil_div(ceil_div(uint64_t{width} * h, max_h), DCTSIZE);
    const uint64_t down = ceil_div(ceil_div(uint64_t{height} * v, max_v), DCTSIZE);
    // A 17 x 17 picture with 2x2 luminance and two 1x1 chrominance components has 3 luminance
    // blocks across, rounded up to 4, so 16 blocks, and 2 x 2 for each chrominance: 24 blocks,
    // 3072 bytes.
    blocks += ceil_div(across, h) * h * ceil_div(down, v) * v;
  }
  return blocks * sizeof(JBLOCK);
}
