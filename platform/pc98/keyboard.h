// The PC-9801 keyboard, as the BIOS reads it: each key a key code (its
// position, key_codes.h) and a character code (1Bh Esc, 20h space, 0Dh
// Return).
//
// Keys come from standard input, a terminal in raw mode or a pipe, from
// the terminal view's own terminal where standard input is not one, and
// from a live view's window. Arrow keys arrive as the terminal's escape
// sequences (ESC [ A, ESC O A...); a lone ESC is the Esc key; '\n' and '\r'
// are Return. Other sequences are skipped. When every input has ended and
// no window gives keys, every further key is Esc, so a program that waits
// for keys always ends; while a window or a terminal can still give keys,
// the end of standard input is just the end of its keys.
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
#include <vector>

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
  // From now on a live view pushes keys (a window): the inputs' end is no
  // longer an Esc.
  void view_pushes_keys() { view_pushes_keys_ = true; }
  // A terminal whose keys are read beside standard input's (fd stays open).
  void add_input(int fd) { inputs_.emplace_back(fd); }
  // The user has put the screen away (closed its window at a key wait):
  // every key from now on is Esc, as when every input has ended.
  void end_keys() { keys_ended_ = true; }

  // A key wait begins: a terminal among the inputs is put in raw mode
  // (once).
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
  // A key is there to be had at once: pushed, or among the bytes that the
  // inputs hold or have ready now. (A live view redraws only when none is,
  // so that keys queued by key-repeat are not each shown.)
  bool key_ready();

 private:
  struct Input {
    explicit Input(int input_fd) : fd(input_fd) {}
    int fd;
    std::string bytes;  // read, not yet decoded
    bool ended = false;
    bool esc_timed_out = false;  // a lone ESC has waited long enough this wait
    bool more_may_follow() const { return !ended && !esc_timed_out; }
  };
  // Reads what the inputs have within timeout_ms; false when nothing came.
  bool read_inputs(int timeout_ms);
  // Once, before the first look: where standard input holds the program's
  // data, the controlling terminal takes its place.
  void settle_inputs();

  std::deque<Key> pushed_;
  std::vector<Input> inputs_ = {Input(0)};  // standard input (fd 0) first
  bool view_pushes_keys_ = false;
  bool keys_ended_ = false;
  bool inputs_settled_ = false;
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
