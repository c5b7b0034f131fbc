#include "common/memory_limit.h"

#include <algorithm>

namespace {

constexpr uint64_t working_room = uint64_t{64} << 20;

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

void limit_library_memory(j_common_ptr cinfo) {
  cinfo->mem->max_memory_to_use = static_cast<long>(full_image_limit + working_room);
}

void check_full_image(j_common_ptr cinfo, uint64_t bytes) {
  if (bytes > full_image_limit) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 4);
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
    blocks += ceil_div(across, h) * h * ceil_div(down, v) * v;
  }
  return blocks * sizeof(JBLOCK);
}
