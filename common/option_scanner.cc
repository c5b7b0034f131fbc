/*
 * Walks argv one option letter per call, keeping its place between calls in option_index and in
 * position, which points into a group such as "-Kn". option_index moves on only when an argument
 * is used up, so at option_end it is the index of the first operand. The state is global: a second
 * scan needs reset_option_scanner first.
 */
#include "common/option_scanner.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/console.h"

int16_t option_index = 1;
const char* option_argument = nullptr;

namespace {
const char* position = nullptr;  // next letter inside a grouped argument
}

void reset_option_scanner() {
  option_index = 1;
  option_argument = nullptr;
  position = nullptr;
}

int next_option(int argc, char* const argv[], const char* options) {
  if (argv == nullptr || option_index >= argc || argv[option_index] == nullptr)
    return option_end;
  if (position == nullptr || *position == '\0') {
    const char* arg = argv[option_index];
    if (arg[0] != '-' || arg[1] == '\0') return option_end;
    if (arg[1] == '-') {
      ++option_index;
      if (std::strcmp(arg, "--help") == 0) return option_help;
      if (std::strcmp(arg, "--version") == 0) return option_version;
      return option_end;
    }
    position = arg + 1;
  }
  char c = *position++;
  // A colon in options only marks the letter before it as taking an argument, so "-:" must not
  // find it.
  const char* entry = c == ':' ? nullptr : std::strchr(options, c);
  if (entry == nullptr || c == '\0') {
    if (*position == '\0') ++option_index;
    console_printf(stderr, "%s%s%c\n", argv[0], ": illegal option -- ", c);
    return '?';
  }
  if (entry[1] != ':') {
    if (*position == '\0') ++option_index;
    option_argument = nullptr;
    return c;
  }
  if (*position != '\0') {
    option_argument = position;
    ++option_index;
  } else if (option_index + 1 < argc) {
    // The next word is taken whatever it looks like, so "-q --help" gives q the argument "--help".
    option_argument = argv[option_index + 1];
    option_index += 2;
  } else {
    ++option_index;
    position = nullptr;
    console_printf(stderr, "%s%s%c\n", argv[0],
                   ": option requires an argument -- ", c);
    return '?';
  }
  position = nullptr;
  return c;
}

bool is_info_option(const char* arg) {
  return arg != nullptr && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0);
}

bool scan_option_number(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return false;
  // strtol stops at the ends of long, so a number too long even for that still lands on INT_MAX or
  // INT_MIN.
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}
