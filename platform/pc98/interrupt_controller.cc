#include "platform/pc98/interrupt_controller.h"

#include <iterator>

namespace pc98 {

using Pic = InterruptController;

constexpr PortRow<Pic> Pic::ports[] = {
    {0x00, 0x00, &Pic::read_register, &Pic::write_command},  // requests or in service; commands
    {0x02, 0x02, &Pic::read_mask, &Pic::write_mask},         // the mask: bit n masks level n
    {0x64, 0x64, nullptr, &Pic::arm_retrace},                // the retrace latch armed once more
};

namespace {

// The command byte's kinds, told apart by bits 4 and 3.
constexpr uint8_t initialisation_word = 0x10;  // ICW1
constexpr uint8_t register_select = 0x08;      // OCW3
// OCW3: bit 1 says bit 0 chooses the register port 00h reads.
constexpr uint8_t read_register_given = 0x02, read_in_service_register = 0x01;
// OCW2: 60h + n ends level n.
constexpr uint8_t specific_end_mask = 0xF8, specific_end = 0x60, level_bits = 0x07;

uint8_t bit(uint8_t level) { return static_cast<uint8_t>(1u << level); }

}  // namespace

void InterruptController::install(Bus& bus) { bus.install<ports, std::size(ports)>(*this); }

uint8_t InterruptController::read_register(uint16_t) {
  return read_in_service_ ? in_service_ : requests_;
}

void InterruptController::write_command(uint16_t, uint8_t value) {
  if (value & initialisation_word) return;  // the controller stays as DOS set it
  if (value & register_select) {
    if (value & read_register_given) read_in_service_ = value & read_in_service_register;
    return;
  }
  if (value == end_of_interrupt) {  // the highest priority in service ends
    in_service_ &= static_cast<uint8_t>(in_service_ - 1);
  } else if ((value & specific_end_mask) == specific_end) {
    in_service_ &= static_cast<uint8_t>(~bit(value & level_bits));
  }
}

uint8_t InterruptController::read_mask(uint16_t) { return mask_; }

void InterruptController::write_mask(uint16_t, uint8_t value) { mask_ = value; }

void InterruptController::arm_retrace(uint16_t, uint8_t) { retrace_armed_ = true; }

void InterruptController::retrace() {
  if (!retrace_armed_) return;
  retrace_armed_ = false;
  requests_ |= bit(retrace_level);
}

std::optional<uint8_t> InterruptController::next_request() const {
  for (uint8_t level = 0; level < 8; ++level) {
    if (in_service_ & bit(level)) return std::nullopt;  // it blocks itself and all below
    if ((requests_ & bit(level)) && !(mask_ & bit(level))) return level;
  }
  return std::nullopt;
}

void InterruptController::acknowledge(uint8_t level) {
  requests_ &= static_cast<uint8_t>(~bit(level));
  in_service_ |= bit(level);
}

}  // namespace pc98
