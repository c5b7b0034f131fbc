// The small devices beside the graphics: system port 31h, which tells the
// GDC's mode, and the text GDC, whose status shows the vertical blank and
// whose layer the BIOS shows and hides.
#pragma once

#include "platform/pc98/bus.h"
#include "platform/pc98/clock.h"

namespace pc98 {

class SystemPort {
 public:
  // Bit 7 clear: the graphic GDC runs in mixed mode (graphics.h).
  static constexpr uint8_t graphics_mode = 0x80;

  explicit SystemPort(uint8_t value) : value_(value) {}
  void install(Bus& bus);

 private:
  static const PortRow<SystemPort> ports[];
  uint8_t read_value(uint16_t) { return value_; }

  uint8_t value_;
};

class TextGdc {
 public:
  // Status bits.
  static constexpr uint8_t fifo_empty = 0x04;
  static constexpr uint8_t vertical_blank = 0x20;

  explicit TextGdc(const Clock& clock) : clock_(clock) {}
  void install(Bus& bus);

  void show(bool on) { shown_ = on; }
  bool shown() const { return shown_; }

 private:
  static const PortRow<TextGdc> ports[];
  uint8_t read_status(uint16_t);

  const Clock& clock_;
  bool shown_ = true;
};

}  // namespace pc98
