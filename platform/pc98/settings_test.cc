// The monitor's settings as the environment gives them: good values taken,
// bad ones refused in one line that names what is allowed.
#include "platform/pc98/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Setting {
  const char* name;
  const char* text;
};

// The settings with name=text in the environment, and what was said.
std::pair<pc98::Settings, std::string> read_with(const Setting& s) {
  setenv(s.name, s.text, 1);
  testing::internal::CaptureStderr();
  const pc98::Settings settings = pc98::Settings::from_environment();
  std::string said = testing::internal::GetCapturedStderr();
  unsetenv(s.name);
  return {settings, said};
}

}  // namespace

TEST(Settings, GammaIsAPositiveNumberUpToTen) {
  const struct {
    const char* text;
    double gamma;  // 0: refused, the default kept
  } cases[] = {{"2.2", 2.2}, {"1", 1.0}, {"2.5", 2.5}, {"0.45", 0.45}, {"10", 10},
               {"", 2.2},    {"0", 0},   {"-1", 0},    {"10.5", 0},     {"abc", 0},
               {"2.2x", 0},  {"nan", 0}, {"inf", 0},   {"1e400", 0}};
  for (const auto& c : cases) {
    const auto [settings, said] = read_with({"PC98_GAMMA", c.text});
    if (c.gamma == 0) {
      EXPECT_EQ(settings.gamma, 2.2) << c.text;
      EXPECT_EQ(said, std::string("PC98_GAMMA=") + c.text +
                          " is not a gamma (a number above 0, up to 10); using 2.2\n");
    } else {
      EXPECT_EQ(settings.gamma, c.gamma) << c.text;
      EXPECT_EQ(said, "") << c.text;
    }
  }
}

TEST(Settings, AspectIsSquareOrFourToThree) {
  const struct {
    const char* text;
    bool tall;
    bool refused;
  } cases[] = {{"1:1", false, false}, {"4:3", true, false}, {"", false, false},
               {"5:4", false, true},  {"4:3 ", false, true}, {"tall", false, true}};
  for (const auto& c : cases) {
    const auto [settings, said] = read_with({"PC98_ASPECT", c.text});
    EXPECT_EQ(settings.tall_pixels, c.tall) << c.text;
    EXPECT_EQ(said, c.refused ? std::string("PC98_ASPECT=") + c.text +
                                    " is not a pixel shape (1:1, 4:3)\n"
                              : "")
        << c.text;
  }
}
