// Rows made ahead on a thread: they come whole and in order through rings
// of every size, each with what its making said, said when it is taken; a
// failure ends the rows at its own row; a ring left early stops its thread.
#include "readers/rows_ahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

struct Maker {
  size_t row_bytes = 0;
  int32_t made = 0;
  int32_t warn_at = -1;  // the row whose making warns
  int32_t fail_at = -1;  // the row whose making fails
};

uint8_t byte_of(int32_t row, size_t x) { return static_cast<uint8_t>(row * 7 + x); }

void make(void* record, uint8_t* row, RowNotes& notes) {
  Maker& m = *static_cast<Maker*>(record);
  const int32_t r = m.made++;
  for (size_t x = 0; x < m.row_bytes; ++x) row[x] = byte_of(r, x);
  if (r == m.warn_at) notes.warn(0, "a warning while making this row");
  if (r == m.fail_at) notes.fail("the making failed");
}

struct Failed : std::runtime_error {
  Failed() : std::runtime_error("failed") {}
};

class RowsAheadTest : public testing::Test {
 protected:
  void SetUp() override {
    ErrorReporter::fail_hook = [] { throw Failed(); };
  }
  void TearDown() override { ErrorReporter::fail_hook = nullptr; }
  ErrorReporter reporter;
};

TEST_F(RowsAheadTest, RowsComeWholeAndInOrder) {
  // Rows from a few bytes (a ring of many rows) to a megabyte (of few).
  for (size_t row_bytes : {size_t{1}, size_t{100}, size_t{5000}, size_t{1} << 20}) {
    SCOPED_TRACE(row_bytes);
    Maker m{row_bytes};
    const int32_t height = row_bytes > 10000 ? 20 : 3000;
    RowsAhead ahead;
    ASSERT_TRUE(ahead.start(row_bytes, height, make, &m));
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* row = ahead.take(reporter);
      for (size_t x = 0; x < row_bytes; x += 1 + row_bytes / 50)
        ASSERT_EQ(row[x], byte_of(r, x)) << "row " << r;
    }
  }
}

TEST_F(RowsAheadTest, NotesAreSaidWithTheirRow) {
  Maker m{64};
  m.warn_at = 700;
  m.fail_at = 900;
  RowsAhead ahead;
  ASSERT_TRUE(ahead.start(64, 1000, make, &m));
  int32_t taken = 0;
  std::string said_before, said_at;
  try {
    for (; taken < 1000; ++taken) {
      testing::internal::CaptureStderr();
      ahead.take(reporter);
      const std::string said = testing::internal::GetCapturedStderr();
      if (taken < 700) said_before += said;
      if (taken == 700) said_at = said;
    }
  } catch (const Failed&) {
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "the making failed\n");
  }
  EXPECT_EQ(said_before, "");
  EXPECT_EQ(said_at, "a warning while making this row\n");
  EXPECT_EQ(taken, 900);  // the failing row is never given
}

TEST_F(RowsAheadTest, LeftEarlyItStopsItsThread) {
  for (int32_t taken : {0, 1, 5, 2000}) {
    Maker m{300};
    RowsAhead ahead;
    ASSERT_TRUE(ahead.start(300, 100000, make, &m));
    for (int32_t r = 0; r < taken; ++r) ahead.take(reporter);
    ahead.stop();
    EXPECT_LT(m.made, 100000) << taken;
  }
}

TEST_F(RowsAheadTest, OnlyForRegularFiles) {
  std::FILE* file = std::tmpfile();
  char bytes[4] = {};
  std::FILE* memory = fmemopen(bytes, sizeof bytes, "rb");
  setenv("PX_THREADS", "2", 1);
  EXPECT_TRUE(RowsAhead::worth_it(file, 4000, 3000));
  EXPECT_FALSE(RowsAhead::worth_it(memory, 4000, 3000));
  EXPECT_FALSE(RowsAhead::worth_it(file, 40, 30));  // too small to pay
  setenv("PX_THREADS", "1", 1);
  EXPECT_FALSE(RowsAhead::worth_it(file, 4000, 3000));
  unsetenv("PX_THREADS");
  std::fclose(memory);
  std::fclose(file);
}

}  // namespace
