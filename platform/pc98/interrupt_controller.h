// The master interrupt controller (ports 00h and 02h) and, in front of its
// input 2, the vertical-retrace latch of port 64h.
//
// At each retrace the latch raises request 2, once: a write to port 64h
// arms it again. A request is delivered while its mask bit (port 02h) is
// clear and no request of the same or a higher priority is in service; it
// stays in service until an end of interrupt (20h non-specific, 60h+n
// specific, to port 00h). Port 00h reads the request register, or the
// in-service register after 0Bh (0Ah switches back).
#pragma once

#include <optional>

#include "platform/pc98/bus.h"

namespace pc98 {

class InterruptController {
 public:
  static constexpr uint8_t retrace_level = 2;
  static constexpr uint8_t vector_base = 0x08;  // level n is INT 08h + n
  static constexpr uint16_t command_port = 0x00, mask_port = 0x02;
  static constexpr uint8_t end_of_interrupt = 0x20;  // non-specific

  void install(Bus& bus);

  // The vertical retrace begins.
  void retrace();
  // The level to deliver now, if any; acknowledge puts it in service.
  std::optional<uint8_t> next_request() const;
  void acknowledge(uint8_t level);

  uint8_t mask() const { return mask_; }
  uint8_t in_service() const { return in_service_; }
  uint8_t requests() const { return requests_; }
  bool retrace_armed() const { return retrace_armed_; }

 private:
  static const PortRow<InterruptController> ports[];

  uint8_t read_register(uint16_t port);
  void write_command(uint16_t port, uint8_t value);
  uint8_t read_mask(uint16_t port);
  void write_mask(uint16_t port, uint8_t value);
  void arm_retrace(uint16_t port, uint8_t value);

  // Timer and keyboard unmasked, the rest masked, as DOS leaves them.
  uint8_t mask_ = 0xFC;
  uint8_t requests_ = 0;
  uint8_t in_service_ = 0;
  bool read_in_service_ = false;
  bool retrace_armed_ = false;
};

}  // namespace pc98
