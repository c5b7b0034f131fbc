// The scroll ring on a machine of the test's own: which plane each line
// buffer reaches, the display start it scrolls to, the saved lines.
#include "viewer/display/scroll_ring.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc98/machine.h"
#include "platform/pc98/power_up.h"

namespace {

LineBuffers numbered_buffers() {
  LineBuffers b;
  for (int k = 0; k < plane_count; ++k)
    for (int i = 0; i < plane_line_bytes; ++i) b.plane[k][i] = static_cast<uint8_t>(16 * k + i);
  return b;
}

// Line buffer k reached plane k mod 4 of page k div 4 at screen line.
void expect_line(int line, const LineBuffers& b) {
  const pc98::GraphicsDevice& g = pc98::machine().graphics();
  for (int k = 0; k < plane_count; ++k)
    for (int i = 0; i < plane_line_bytes; ++i)
      ASSERT_EQ(g.plane(k / 4, k % 4)[plane_line_bytes * line + i], b.plane[k][i])
          << "plane " << k << ", line " << line << ", byte " << i;
}

}  // namespace

TEST(ScrollRing, LineBuffersReachTheirPlanes) {
  pc98::restart_machine({});
  ScrollRing ring;
  ring_open(ring, 3);  // lines 198..200
  EXPECT_EQ(ring.next_line, 198);
  const LineBuffers b = numbered_buffers();
  ring_put_line(ring, b);
  expect_line(198, b);
  EXPECT_EQ(ring.next_line, 199);
  EXPECT_EQ(ring.wrap_count, 0);
}

// A tall image counts its scrolls in 16 bits. Past 32767 rows the signed
// count turns negative, and its remainder by 400 would be negative too:
// the count is read as the unsigned word it still is.
TEST(ScrollRing, ScrollCountPastTheSignedRange) {
  pc98::restart_machine({});
  ScrollRing ring;
  ring_open(ring, 40000);
  EXPECT_EQ(ring.keep_lines, 0);
  ring.next_line = 367;
  ring.wrap_count = 82;
  ring.scroll_count = 32767;
  const LineBuffers b = numbered_buffers();
  for (int expected_start : {368, 369}) {
    ring_put_line(ring, b);
    const auto area = pc98::machine().graphics().display_area(0);
    EXPECT_EQ(area.start, 40u * expected_start);
    EXPECT_EQ(area.lines, 400 - expected_start);
  }
  EXPECT_EQ(static_cast<uint16_t>(ring.scroll_count), 32769);
  expect_line(368, b);
}

TEST(ScrollRing, SavedLinesComeBackWithTheArrowKeys) {
  pc98::restart_machine({});
  ScrollRing ring;
  ring_open(ring, 402);
  ASSERT_EQ(ring.keep_lines, 1);
  EXPECT_EQ(ring.extra_lines, 2);
  LineBuffers rows[402];
  for (int r = 0; r < 402; ++r) {
    for (auto& plane : rows[r].plane)
      for (int i = 0; i < plane_line_bytes; ++i) plane[i] = static_cast<uint8_t>(r * 7 + i);
    rows[r].plane[r % plane_count][0] ^= 0xFF;
    ring_put_line(ring, rows[r]);
  }
  // Lines 0 and 1 hold rows 400 and 401; rows 0 and 1 are saved.
  EXPECT_EQ(ring.next_line, 2);
  EXPECT_EQ(ring.scroll_count, 2);
  expect_line(0, rows[400]);
  expect_line(1, rows[401]);
  for (int k = 0; k < plane_count; ++k)
    for (int row = 0; row < 2; ++row)
      EXPECT_EQ(0, std::memcmp(ring.saved_lines[k] + plane_line_bytes * row, rows[row].plane[k],
                               plane_line_bytes));
  ring_release(ring);
  EXPECT_EQ(ring.keep_lines, 0);
  for (uint8_t* block : ring.saved_lines) EXPECT_EQ(block, nullptr);
}
