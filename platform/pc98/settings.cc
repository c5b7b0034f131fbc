/*
 * Builds a Settings from the process's environment. Each reader is handed a field that already
 * holds its default and overwrites it only when its variable is set and acceptable, so the readers
 * do not depend on one another's order. Numbers and names that do not parse are reported on stderr
 * and leave the field alone; the plain texts are taken unchecked.
 */
#include "platform/pc98/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace pc98 {
namespace {

void read_byte(const char* name, uint8_t& value) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 0);
  // Base 0 takes 128, 0x80 and octal 0200 alike. Text without digits or with a tail leaves end
  // short of the terminator; 256 is too large, and -1 wraps to a huge unsigned value, so both are
  // refused.
  if (*end != '\0' || v > 0xFF) {
    std::fprintf(stderr, "%s=%s is not a byte value; using 0x%02X\n", name, text, value);
    return;
  }
  value = static_cast<uint8_t>(v);
}

void read_board(BoardChoice& board) {
  const char* text = std::getenv("PC98_BOARD");
  if (text == nullptr || *text == '\0') return;
  static const struct {
    const char* name;
    BoardChoice choice;
  } names[] = {{"auto", BoardChoice::Auto}, {"none", BoardChoice::None},
               {"hpf", BoardChoice::Hpf},   {"spf", BoardChoice::Spf},
               {"shazou", BoardChoice::Shazou}, {"写像", BoardChoice::Shazou}};
  for (const auto& n : names) {
    if (strcasecmp(text, n.name) == 0) {
      board = n.choice;
      return;
    }
  }
  std::fprintf(stderr, "PC98_BOARD=%s is not a board (hpf, spf, shazou, none, auto)\n",
               text);
}

// ScreenChoice::Default has no name here: it remains when the variable is unset, empty or unknown.
void read_screen(ScreenChoice& screen) {
  const char* text = std::getenv("PC98_SCREEN");
  if (text == nullptr || *text == '\0') return;
  static const struct {
    const char* name;
    ScreenChoice choice;
  } names[] = {{"window", ScreenChoice::Window},
               {"terminal", ScreenChoice::Terminal},
               {"none", ScreenChoice::None}};
  for (const auto& n : names) {
    if (strcasecmp(text, n.name) == 0) {
      screen = n.choice;
      return;
    }
  }
  std::fprintf(stderr, "PC98_SCREEN=%s is not a view (window, terminal, none)\n", text);
}

void read_aspect(bool& tall_pixels) {
  const char* text = std::getenv("PC98_ASPECT");
  if (text == nullptr || *text == '\0') return;
  if (std::strcmp(text, "1:1") == 0)
    tall_pixels = false;
  else if (std::strcmp(text, "4:3") == 0)
    tall_pixels = true;
  else
    std::fprintf(stderr, "PC98_ASPECT=%s is not a pixel shape (1:1, 4:3)\n", text);
}

// Above 10 a gamma is no monitor's, and its light would leave the range
// of the tables' numbers.
constexpr double highest_gamma = 10;

void read_gamma(double& gamma) {
  const char* text = std::getenv("PC98_GAMMA");
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const double g = std::strtod(text, &end);
  // Written as a negated range so that nan, which fails both comparisons, is refused; 1e400
  // overflows to infinity and fails the upper bound.
  if (*end != '\0' || !(g > 0 && g <= highest_gamma)) {
    std::fprintf(stderr, "PC98_GAMMA=%s is not a gamma (a number above 0, up to %g); using %g\n",
                 text, highest_gamma, gamma);
    return;
  }
  gamma = g;
}

void read_text(const char* name, std::string& value) {
  if (const char* text = std::getenv(name)) value = text;
}

}  // namespace

Settings Settings::from_environment() {
  Settings s;
  read_byte("PC98_PORT31", s.system_port);
  read_byte("PC98_HPF_D3", s.hpf_d3);
  read_board(s.board);
  read_text("PC98_SNAPSHOT", s.snapshot);
  read_text("PC98_TRACE", s.trace);
  read_screen(s.screen);
  read_aspect(s.tall_pixels);
  read_text("PC98_SDL2", s.window_library);
  read_gamma(s.gamma);
  return s;
}

bool Settings::tall_pixels_from_environment() {
  // The default comes from a fresh Settings, so this and from_environment() cannot disagree about
  // it.
  bool tall_pixels = Settings{}.tall_pixels;
  read_aspect(tall_pixels);
  return tall_pixels;
}

}  // namespace pc98
