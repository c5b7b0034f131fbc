/*
 * Checks both sources of the pixel shape: the environment, then a running machine's settings. The
 * first test needs a process in which no machine has started yet, and is skipped otherwise.
 */
#include "platform/pc98/monitor_shape.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/pc98/power_up.h"
#include "platform/pc98/settings.h"

namespace {

TEST(MonitorShape, FromTheEnvironmentWhileNoMachineRuns) {
  if (pc98::started_machine() != nullptr) GTEST_SKIP() << "a machine of this process runs";
  const struct {
    const char* aspect;  // null: unset
    bool tall;
  } cases[] = {{nullptr, false}, {"1:1", false}, {"4:3", true}};
  for (const auto& c : cases) {
    if (c.aspect)
      setenv("PC98_ASPECT", c.aspect, 1);
    else
      unsetenv("PC98_ASPECT");
    EXPECT_EQ(pc98::monitor_has_tall_pixels(), c.tall) << (c.aspect ? c.aspect : "unset");
  }
  unsetenv("PC98_ASPECT");
  EXPECT_EQ(pc98::started_machine(), nullptr);  // asking started none
}

TEST(MonitorShape, TheRunningMachinesOwn) {
  // The environment says square throughout, so the tall case passes only if the machine's own
  // setting wins.
  setenv("PC98_ASPECT", "1:1", 1);
  for (const bool tall : {true, false}) {
    pc98::Settings settings;
    settings.tall_pixels = tall;
    pc98::restart_machine(settings);
    EXPECT_EQ(pc98::monitor_has_tall_pixels(), tall);
  }
  unsetenv("PC98_ASPECT");
}

}  // namespace
