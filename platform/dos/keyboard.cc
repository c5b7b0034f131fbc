#include "platform/dos/keyboard.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/dos/interrupts.h"
#include "platform/dos/machine_hooks.h"
#include "platform/dos/terminal.h"

namespace {

// Key codes of the main keys in PC-9801 order; each entry holds the
// character of the key and its shifted character.
constexpr const char* key_rows[0x35] = {
    "\x1b", "1!", "2\"", "3#", "4$", "5%", "6&", "7'", "8(", "9)", "0", "-=",
    "^~",   "\\|", "\b", "\t", "qQ", "wW", "eE", "rR", "tT", "yY", "uU", "iI",
    "oO",   "pP", "@`", "[{", "\r", "aA", "sS", "dD", "fF", "gG", "hH", "jJ",
    "kK",   "lL", ";+", ":*", "]}", "zZ", "xX", "cC", "vV", "bB", "nN", "mM",
    ",<",   ".>", "/?", "_", " "};

constexpr Key up_key{0x3A, 0x0B}, down_key{0x3D, 0x0A};
constexpr Key left_key{0x3B, 0x08}, right_key{0x3C, 0x0C};

uint8_t key_code_of(uint8_t c) {
  if (c == '\n') c = '\r';
  if (c == 0x7F) c = '\b';
  if (c >= 0x01 && c <= 0x1A && c != '\b' && c != '\t' && c != '\r')
    c = static_cast<uint8_t>('a' + c - 1);  // Ctrl and a letter
  for (uint8_t code = 0; code < 0x35; ++code)
    for (const char* p = key_rows[code]; *p; ++p)
      if (static_cast<uint8_t>(*p) == c) return code;
  return 0xFF;  // no key of the keyboard makes it
}

constexpr int esc_wait_ms = 50;          // how long a lone ESC waits for more
constexpr int wait_slice_ms = 18;        // about one vertical retrace
constexpr uint64_t ns_per_ms = 1000000;

std::deque<Key> pushed_keys;
std::string input;  // bytes read from stdin, not yet decoded
bool input_ended = false;

// Reads what stdin has within timeout_ms; false when nothing came.
bool read_input(int timeout_ms) {
  pollfd fd = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&fd, 1, timeout_ms);
  if (ready < 0) return errno == EINTR;  // a signal: look at Ctrl-Break again
  if (ready == 0) return false;
  char buffer[256];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0)
    input.append(buffer, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    input_ended = true;
  return true;
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool more_may_follow) {
  DecodedKey out;
  if (bytes.empty()) return out;
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first != 0x1B) {
    out.used = 1;
    const uint8_t character = first == '\n' ? 0x0D : first == 0x7F ? 0x08 : first;
    out.key = Key{key_code_of(first), character};
    return out;
  }
  if (bytes.size() == 1 || (bytes[1] != '[' && bytes[1] != 'O')) {
    if (bytes.size() == 1 && more_may_follow) return out;
    out.used = 1;
    out.key = esc_key;
    return out;
  }
  // ESC [ parameters intermediates final, or ESC O final.
  size_t i = 2;
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) >= 0x20 &&
         static_cast<uint8_t>(bytes[i]) <= 0x3F)
    ++i;
  if (i == bytes.size() && more_may_follow) return out;
  if (i == bytes.size() || static_cast<uint8_t>(bytes[i]) < 0x40 ||
      static_cast<uint8_t>(bytes[i]) > 0x7E) {
    out.used = 1;  // a broken sequence: the ESC was a key of its own
    out.key = esc_key;
    return out;
  }
  out.used = i + 1;
  if (i == 2) {
    switch (bytes[i]) {
      case 'A': out.key = up_key; break;
      case 'B': out.key = down_key; break;
      case 'C': out.key = right_key; break;
      case 'D': out.key = left_key; break;
      default: break;
    }
  }
  return out;
}

void keyboard_push(Key key) { pushed_keys.push_back(key); }

Key keyboard_wait() {
  // DOS writes to the console at once: what came before the wait (a
  // display's bell line) is out before the program blocks, also in a pipe.
  std::fflush(stdout);
  const MachineHooks& hooks = machine_hooks();
  if (hooks.key_wait) hooks.key_wait();
  terminal_raw_begin();
  bool esc_timed_out = false;
  for (;;) {
    dos_check_break();
    if (!pushed_keys.empty()) {
      Key key = pushed_keys.front();
      pushed_keys.pop_front();
      return key;
    }
    DecodedKey decoded = decode_key(input, !input_ended && !esc_timed_out);
    if (decoded.used > 0) {
      input.erase(0, decoded.used);
      esc_timed_out = false;
      if (decoded.key) return *decoded.key;
      continue;
    }
    if (input_ended) return esc_key;
    const int timeout = input.empty() ? wait_slice_ms : esc_wait_ms;
    if (!read_input(timeout)) {
      if (!input.empty()) esc_timed_out = true;
      if (hooks.waiting) hooks.waiting(static_cast<uint64_t>(timeout) * ns_per_ms);
    }
  }
}
