#include "platform/pc98/interrupt_controller.h"

namespace pc98 {

uint8_t InterruptController::in(uint16_t port) {
  if (port == 0x02) return mask_;
  return read_in_service_ ? in_service_ : requests_;
}

void InterruptController::out(uint16_t port, uint8_t value) {
  if (port == 0x64) {
    retrace_armed_ = true;
    return;
  }
  if (port == 0x02) {
    mask_ = value;
    return;
  }
  if (value & 0x10) return;  // initialisation words: the controller stays as DOS set it
  if (value & 0x08) {        // OCW3: which register port 00h reads
    if (value & 0x02) read_in_service_ = value & 0x01;
    return;
  }
  if (value == 0x20) {  // non-specific: the highest priority in service ends
    in_service_ &= static_cast<uint8_t>(in_service_ - 1);
  } else if ((value & 0xF8) == 0x60) {
    in_service_ &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
}

void InterruptController::retrace() {
  if (!retrace_armed_) return;
  retrace_armed_ = false;
  requests_ |= 1u << retrace_level;
}

std::optional<uint8_t> InterruptController::next_request() const {
  for (uint8_t level = 0; level < 8; ++level) {
    const uint8_t bit = static_cast<uint8_t>(1u << level);
    if (in_service_ & bit) return std::nullopt;  // it blocks itself and all below
    if ((requests_ & bit) && !(mask_ & bit)) return level;
  }
  return std::nullopt;
}

void InterruptController::acknowledge(uint8_t level) {
  requests_ &= static_cast<uint8_t>(~(1u << level));
  in_service_ |= static_cast<uint8_t>(1u << level);
}

}  // namespace pc98
