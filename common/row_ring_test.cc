// The ring of rows between two threads: every row arrives whole and in
// order, however few rows the ring holds; the last row ends the stream;
// a stop wakes and ends either side.
#include "common/row_ring.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/work_threads.h"

namespace {

uint8_t byte_of(int32_t row, size_t x) { return static_cast<uint8_t>(row * 13 + x); }

void give_rows(RowRing& ring, size_t row_bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* room = ring.room();
    if (room == nullptr) return;
    for (size_t x = 0; x < row_bytes; ++x) room[x] = byte_of(r, x);
    ring.give(r + 1 == rows);
  }
}

TEST(RowRing, RowsArriveWholeAndInOrder) {
  struct Case {
    size_t row_bytes, ring_bytes;
    int32_t rows;
  };
  // The fewest rows a ring holds, a few dozen, the most.
  for (const Case& c : {Case{4000, 1, 300}, Case{100, 4000, 5000}, Case{3, 1 << 20, 9000}}) {
    SCOPED_TRACE(c.row_bytes);
    RowRing ring;
    ring.open(c.row_bytes, c.ring_bytes);
    WorkThread giver([&] { give_rows(ring, c.row_bytes, c.rows); });
    int32_t taken = 0;
    while (const uint8_t* row = ring.take()) {
      for (size_t x = 0; x < c.row_bytes; ++x) ASSERT_EQ(row[x], byte_of(taken, x)) << taken;
      ++taken;
    }
    EXPECT_EQ(taken, c.rows);
  }
}

TEST(RowRing, StopEndsBothSides) {
  RowRing ring;
  ring.open(64, 64 * 8);
  int32_t taken = 0;
  {
    WorkThread giver([&] { give_rows(ring, 64, 1000000); });
    for (; taken < 10; ++taken) ASSERT_NE(ring.take(), nullptr);
    ring.stop();  // the giver, waiting for room, is woken and ends
  }
  EXPECT_EQ(ring.take(), nullptr);
  EXPECT_EQ(ring.room(), nullptr);
}

}  // namespace
