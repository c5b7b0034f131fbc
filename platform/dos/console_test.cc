#include "platform/dos/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The user's terminal is not the PC-9801's text screen: it keeps what it
// shows, and of the console's own codes only the cursor's reach it.
TEST(Console, TranslatesPc98SequencesForATerminal) {
  struct Case {
    const char* pc98;
    const char* host;
  } cases[] = {
      {"\x1b[2J", ""},
      {"\x1b[2J\n", ""},
      {"\x1b[2J\x1b[>5h\x1b[>1h\n", "\x1b[?25l"},
      {"\x1b[>5l\x1b[m\x1b[>1l\n", "\x1b[?25h\x1b[m"},
      {"\x1b[>1l", ""},
      {"\x1b[2Jtext\n", "text\n"},                 // a line with text keeps its end
      {"plain text\n", "plain text\n"},
      {"\x1b[m\n", "\x1b[m\n"},                     // no PC-9801 code: as it is
      {"\x1b[s\nooo\x1b[u\n", "\x1b[s\nooo\x1b[u\n"},  // ANSI as the host has it
      {"\x1b[>5", "\x1b[>5"},                       // cut short: left alone
      {"\x07\n", "\x07\n"},                         // the bell line stays
  };
  for (const Case& c : cases) EXPECT_EQ(console_for_terminal(c.pc98), c.host) << c.pc98;
}

TEST(Console, PassesSequencesUnchangedIntoAFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  console_write(file, "\x1b[2J\x1b[>5h\x1b[>1h");
  console_write(file, "\x1b[>5l\x1b[m\x1b[>1l\n");
  std::rewind(file);
  char buffer[64] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), "\x1b[2J\x1b[>5h\x1b[>1h\x1b[>5l\x1b[m\x1b[>1l\n");
}

TEST(Console, LoadsTheLocaleOnlyWhereItsNameLeavesTheCodesetOpen) {
  struct Case {
    const char* name;
    bool ruled_out;
  } cases[] = {
      {"", true},           {"C", true},           {"POSIX", true},
      {"C.UTF-8", true},    {"en_US.utf8", true},  {"ja_JP.UTF-8@cjk", true},
      {"ja_JP.SJIS", false}, {"ja_JP.CP932", false}, {"ja_JP", false},
      {"japanese", false},   {"ja_JP.eucJP", false}, {"ja_JP.utf16", false},
      {"C.UTF-8x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(locale_name_rules_out_sjis(c.name), c.ruled_out) << '"' << c.name << '"';
}
