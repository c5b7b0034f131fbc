#include "platform/pc98/board.h"

#include <cstring>

namespace pc98 {

void FrameMemory::compose(uint8_t* rgb, uint16_t start) const {
  for (int y = 0; y < shown_lines; ++y) {
    const int line = (start % shown_lines + y) % shown_lines;
    std::memcpy(rgb + y * width * 3, at(0, line), width * 3);
  }
}

}  // namespace pc98
