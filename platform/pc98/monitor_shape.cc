/*
 * Looks the machine up with started_machine, which may give null, because start_machine would make
 * one.
 */
#include "platform/pc98/monitor_shape.h"

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"
#include "platform/pc98/settings.h"

namespace pc98 {

bool monitor_has_tall_pixels() {
  if (const Machine* m = started_machine()) return m->settings().tall_pixels;
  return Settings::tall_pixels_from_environment();
}

}  // namespace pc98
