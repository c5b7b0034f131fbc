// Keys, as the PC-9801 keyboard BIOS reports them: a key code (the key's
// position, 3Ah up arrow, 3Dh down arrow) and a character code (1Bh Esc,
// 20h space, 0Dh Return).
//
// They come from standard input: a terminal in raw mode or a pipe. Arrow
// keys arrive as the terminal's escape sequences (ESC [ A, ESC O A...); a
// lone ESC is the Esc key; '\n' and '\r' are Return. Other sequences are
// skipped. When the input has ended every further key is Esc, so a program
// that waits for keys always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct Key {
  uint8_t key_code = 0;
  uint8_t character_code = 0;
  bool operator==(const Key&) const = default;
};

constexpr Key esc_key{0x00, 0x1B};

// Waits for the next key. The machine hears of the wait first (its screen
// is then what the user looks at), and its time runs while nothing comes;
// a Ctrl-Break meanwhile runs the program's handler.
Key keyboard_wait();

// A key from elsewhere (a live view's window); it is read before stdin.
void keyboard_push(Key key);

// One key from the front of bytes. used is the number of bytes taken, 0
// when more bytes are needed to tell (an ESC that may start a sequence and
// more input may follow); key is empty for a skipped sequence.
struct DecodedKey {
  size_t used = 0;
  std::optional<Key> key;
};
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);
