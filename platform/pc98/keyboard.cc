/*
 * Turns raw input bytes and keys pushed by a view into PC-9801 keys. look() serves pushed keys
 * first, then tries to decode each input's buffer, and calls read_inputs() to fill the buffers
 * only when that takes nothing. decode_key() takes no bytes while an ESC could still grow into a
 * sequence; the input's esc_timed_out flag, set by a wait in which nothing came, settles that
 * doubt.
 */
#include "platform/pc98/keyboard.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/dos/terminal.h"

namespace pc98 {
namespace {

// Key codes of the main keys in PC-9801 order; each entry holds the
// character of the key and its shifted character.
constexpr const char* key_rows[0x35] = {
    "\x1b", "1!", "2\"", "3#", "4$", "5%", "6&", "7'", "8(", "9)", "0", "-=",
    "^~",   "\\|", "\b", "\t", "qQ", "wW", "eE", "rR", "tT", "yY", "uU", "iI",
    "oO",   "pP", "@`", "[{", "\r", "aA", "sS", "dD", "fF", "gG", "hH", "jJ",
    "kK",   "lL", ";+", ":*", "]}", "zZ", "xX", "cC", "vV", "bB", "nN", "mM",
    ",<",   ".>", "/?", "_", " "};
static_assert(key_rows[key_backspace][0] == '\b' && key_rows[key_return][0] == '\r' &&
              key_rows[key_space][0] == ' ');

// The arrow keys' character codes are the PC-9801's cursor controls.
constexpr Key up_key{key_up, 0x0B}, down_key{key_down, 0x0A};
constexpr Key left_key{key_left, 0x08}, right_key{key_right, 0x0C};

// Scans the rows for c; the position of the row is the key code. A control byte is looked up as
// its letter: 11h becomes 'q', found in row 10h. NUL matches nothing, since each row's scan stops
// at its terminator.
uint8_t key_code_of(uint8_t c) {
  if (c == '\n') c = '\r';
  if (c == 0x7F) c = '\b';
  if (c >= 0x01 && c <= 0x1A && c != '\b' && c != '\t' && c != '\r')
    c = static_cast<uint8_t>('a' + c - 1);  // Ctrl and a letter
  for (uint8_t code = 0; code < 0x35; ++code)
    for (const char* p = key_rows[code]; *p; ++p)
      if (static_cast<uint8_t>(*p) == c) return code;
  return key_none;
}

constexpr int esc_wait_ms = 50;          // how long a lone ESC waits for more
constexpr int wait_slice_ms = 18;        // about one vertical retrace
constexpr uint64_t ns_per_ms = 1000000;

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool more_may_follow) {
  DecodedKey out;
  if (bytes.empty()) return out;
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first != 0x1B) {
    out.used = 1;
    // The character keeps a control code as it came: only the key code is looked up through the
    // letter.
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
  // In ESC [ 1;5A this steps over "1;5" and stops at the final byte A, i = 5, so 6 bytes are used.
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) >= 0x20 &&
         static_cast<uint8_t>(bytes[i]) <= 0x3F)
    ++i;
  if (i == bytes.size() && more_may_follow) return out;
  if (i == bytes.size() || static_cast<uint8_t>(bytes[i]) < 0x40 ||
      static_cast<uint8_t>(bytes[i]) > 0x7E) {
    // The bytes after the ESC stay in the buffer and are decoded by the next calls.
    out.used = 1;  // a broken sequence: the ESC was a key of its own
    out.key = esc_key;
    return out;
  }
  out.used = i + 1;
  // With parameters present, i is past 2: the sequence is taken but key stays empty, which callers
  // read as skipped.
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

void Keyboard::settle_inputs() {
  if (inputs_settled_) return;
  inputs_settled_ = true;
  if (!standard_input_is_data()) return;
  // Reading keys here would eat the program's data.
  std::erase_if(inputs_, [](const Input& input) { return input.fd == STDIN_FILENO; });
  if (!inputs_.empty()) return;  // the terminal view's terminal gives them already
  const int terminal = open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (terminal >= 0) inputs_.emplace_back(terminal);
}

void Keyboard::begin_wait() {
  settle_inputs();
  for (const Input& input : inputs_) terminal_raw_begin(input.fd);
  // An ESC still held from an earlier wait gets its full time again.
  for (Input& input : inputs_) input.esc_timed_out = false;
}

Keyboard::Look Keyboard::look() {
  settle_inputs();
  if (!pushed_.empty()) {
    const Key key = pushed_.front();
    pushed_.pop_front();
    return {key};
  }
  if (keys_ended_) return {esc_key};
  // With no inputs at all, all_ended stays true, so look() gives Esc unless a view pushes keys.
  bool all_ended = true, partial = false;
  for (Input& input : inputs_) {
    const DecodedKey decoded = decode_key(input.bytes, input.more_may_follow());
    if (decoded.used > 0) {
      input.bytes.erase(0, decoded.used);
      input.esc_timed_out = false;
      return {decoded.key};
    }
    all_ended = all_ended && input.ended;
    partial = partial || !input.bytes.empty();
  }
  if (all_ended && !view_pushes_keys_) return {esc_key};
  const int timeout = partial ? esc_wait_ms : wait_slice_ms;
  if (read_inputs(timeout)) return {};
  // The next look() then decodes the held ESC as a key instead of waiting again.
  for (Input& input : inputs_)
    if (!input.bytes.empty()) input.esc_timed_out = true;
  return {std::nullopt, static_cast<uint64_t>(timeout) * ns_per_ms};
}

bool Keyboard::key_ready() {
  auto holds_key = [this] {
    for (const Input& input : inputs_) {
      // Walks a view of the buffer, so the bytes remain for look() to take.
      std::string_view bytes = input.bytes;
      for (;;) {
        const DecodedKey decoded = decode_key(bytes, input.more_may_follow());
        if (decoded.used == 0) break;
        if (decoded.key) return true;
        bytes.remove_prefix(decoded.used);  // a skipped sequence
      }
    }
    return false;
  };
  if (!pushed_.empty() || holds_key()) return true;
  read_inputs(0);
  return holds_key();
}

bool Keyboard::read_inputs(int timeout_ms) {
  settle_inputs();
  std::vector<pollfd> fds;
  std::vector<Input*> polled;
  for (Input& input : inputs_) {
    // An ended input would make poll() return at once every time, and the wait would spin.
    if (input.ended) continue;
    fds.push_back({input.fd, POLLIN, 0});
    polled.push_back(&input);
  }
  // With nothing left to read (a window gives the keys) this is a plain wait.
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) return errno == EINTR;  // a signal: look at Ctrl-Break again
  if (ready == 0) return false;
  for (size_t i = 0; i < fds.size(); ++i) {
    // A hang-up or error also sets revents, though only POLLIN was asked for; the read below then
    // finds the end.
    if (fds[i].revents == 0) continue;
    Input& input = *polled[i];
    char buffer[256];
    const ssize_t n = read(input.fd, buffer, sizeof buffer);
    if (n > 0)
      input.bytes.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      input.ended = true;
  }
  return true;
}

}  // namespace pc98
