/*
 * Checks two promises of the arena: its records are destroyed last made first, by clear() as well
 * as by the destructor, and a record without constructors starts zeroed.
 */
#include "common/run_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes its own destruction in a shared log.
struct Noted {
  Noted(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  ~Noted() { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};

struct Plain {
  int counters[4];
  std::vector<int> rows;
};

}  // namespace

TEST(RunArena, DestroysWhatItMadeLastFirst) {
  // Outlives the arena, since each Noted holds a reference to it and "third" is logged only by the
  // arena's destructor.
  std::vector<std::string> log;
  {
    RunArena arena;
    arena.make<Noted>(log, "first");
    arena.make<Noted>(log, "second");
    arena.clear();
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
    arena.make<Noted>(log, "third");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "third"}));
}

TEST(RunArena, RecordsStartZeroed) {
  RunArena arena;
  // The second record is made while the first, already written to, is still owned.
  for (int run = 0; run < 2; ++run) {
    Plain& p = arena.make<Plain>();
    for (int c : p.counters) EXPECT_EQ(c, 0);
    EXPECT_TRUE(p.rows.empty());
    p.counters[2] = 7;
    p.rows.assign(1000, 1);  // freed by the arena: the leak check sees it
  }
}
