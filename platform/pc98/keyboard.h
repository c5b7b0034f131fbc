// The PC-9801 keyboard, as the BIOS reads it: each key a key code (its
// position, key_codes.h) and a character code (1Bh Esc, 20h space, 0Dh
// Return).
//
// Keys come from standard input, a terminal in raw mode or a pipe, and
// from a live view's window. Arrow keys arrive as the terminal's escape
// sequences (ESC [ A, ESC O A...); a lone ESC is the Esc key; '\n' and '\r'
// are Return. Other sequences are skipped. When the input has ended every
// further key is Esc, so a program that waits for keys always ends.
//
// The keyboard only reads; the machine runs the wait (machine.h), passing
// its own time while nothing comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc98/key_codes.h"

namespace pc98 {

struct Key {
  uint8_t key_code = 0;
  uint8_t character_code = 0;
  bool operator==(const Key&) const = default;
};

constexpr Key esc_key{key_esc, 0x1B};

class Keyboard {
 public:
  // A key from elsewhere (a live view's window); it is read before stdin.
  void push(Key key) { pushed_.push_back(key); }

  // A key wait begins: standard input is put in raw mode (once).
  void begin_wait();

  // One look at the keys: a pushed key, a key decoded from what standard
  // input holds, or else a wait of one slice for more input. waited is how
  // long that wait stayed blocked with nothing to read (0 when something
  // came or a sequence was skipped).
  struct Look {
    std::optional<Key> key;
    uint64_t waited = 0;  // nanoseconds
  };
  Look look();

 private:
  // Reads what stdin has within timeout_ms; false when nothing came.
  bool read_input(int timeout_ms);

  std::deque<Key> pushed_;
  std::string input_;  // bytes read from stdin, not yet decoded
  bool input_ended_ = false;
  bool esc_timed_out_ = false;  // a lone ESC has waited long enough this wait
};

// One key from the front of bytes. used is the number of bytes taken, 0
// when more bytes are needed to tell (an ESC that may start a sequence and
// more input may follow); key is empty for a skipped sequence.
struct DecodedKey {
  size_t used = 0;
  std::optional<Key> key;
};
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace pc98
