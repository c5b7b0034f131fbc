// The small devices beside the graphics: system port 31h and the text GDC,
// whose status port 60h shows the vertical blank in bit 5 and whose layer
// the BIOS shows and hides.
#pragma once

#include "platform/pc98/clock.h"
#include "platform/pc98/port_device.h"

namespace pc98 {

class SystemPort : public PortDevice {
 public:
  explicit SystemPort(uint8_t value) : value_(value) {}
  uint8_t in(uint16_t) override { return value_; }
  void out(uint16_t, uint8_t) override {}

 private:
  uint8_t value_;
};

class TextGdc : public PortDevice {
 public:
  static constexpr uint8_t fifo_empty = 0x04;
  static constexpr uint8_t vertical_blank = 0x20;

  explicit TextGdc(const Clock& clock) : clock_(clock) {}
  uint8_t in(uint16_t port) override {
    if (port != 0x60) return 0xFF;
    return fifo_empty | (clock_.in_vertical_blank() ? vertical_blank : 0);
  }
  void out(uint16_t, uint8_t) override {}  // the text screen is the host's console

  void show(bool on) { shown_ = on; }
  bool shown() const { return shown_; }

 private:
  const Clock& clock_;
  bool shown_ = true;
};

}  // namespace pc98
