#include "platform/pc98/keyboard.h"

#include <gtest/gtest.h>

using pc98::DecodedKey;
using pc98::esc_key;
using pc98::Key;

TEST(Keyboard, DecodesTerminalBytesIntoPc98Keys) {
  struct Case {
    std::string_view bytes;
    bool more_may_follow;
    size_t used;
    std::optional<Key> key;
  } cases[] = {
      {"\x1b[A", true, 3, Key{0x3A, 0x0B}},
      {"\x1b[B", true, 3, Key{0x3D, 0x0A}},
      {"\x1bOA", true, 3, Key{0x3A, 0x0B}},  // application cursor mode
      {"\x1b[D", true, 3, Key{0x3B, 0x08}},
      {"\x1b[C", true, 3, Key{0x3C, 0x0C}},
      {" ", true, 1, Key{0x34, 0x20}},
      {"\n", true, 1, Key{0x1C, 0x0D}},
      {"\r", true, 1, Key{0x1C, 0x0D}},
      {"q", true, 1, Key{0x10, 'q'}},
      {"Q", true, 1, Key{0x10, 'Q'}},
      {"1", true, 1, Key{0x01, '1'}},
      {"\x7f", true, 1, Key{0x0E, 0x08}},
      // ESC alone: it may start a sequence while more input may come.
      {"\x1b", true, 0, std::nullopt},
      {"\x1b", false, 1, esc_key},
      {"\x1bq", true, 1, esc_key},
      {"\x1b\x1b[A", true, 1, esc_key},
      {"\x1b[", true, 0, std::nullopt},
      {"\x1b[", false, 1, esc_key},
      {"\x1b[\n", true, 1, esc_key},  // not a sequence: Esc, then Return
      // Sequences of keys the programs never ask for are skipped whole.
      {"\x1b[1;5A", true, 6, std::nullopt},
      {"\x1b[5~", true, 4, std::nullopt},
      {"", false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    DecodedKey d = pc98::decode_key(c.bytes, c.more_may_follow);
    EXPECT_EQ(d.used, c.used) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(c.bytes);
  }
}

// A window closed at a key wait: the key already pushed is read first,
// then nothing but Esc, though a window was giving the keys.
TEST(Keyboard, EndedKeysAreEscFromThenOn) {
  pc98::Keyboard keyboard;
  keyboard.view_pushes_keys();
  keyboard.push(Key{0x34, 0x20});
  keyboard.end_keys();
  EXPECT_EQ(keyboard.look().key, (Key{0x34, 0x20}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keyboard.look().key, esc_key);
}
