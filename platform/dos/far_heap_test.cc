#include "platform/dos/far_heap.h"

#include <gtest/gtest.h>

TEST(FarHeap, CountsParagraphsAndRefusesWhatDoesNotFit) {
  const uint32_t start = far_free_size();
  EXPECT_LE(start, far_heap_default_size);

  // 100 bytes take seven paragraphs and one of bookkeeping.
  void* a = far_allocate(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(far_free_size(), start - 128);
  // A block larger than 64 KiB is a far heap's business.
  void* b = far_allocate(80000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(far_free_size(), start - 128 - 80016);
  static_cast<unsigned char*>(b)[79999] = 1;

  EXPECT_EQ(far_allocate(far_free_size()), nullptr);  // the bookkeeping no longer fits
  EXPECT_EQ(far_allocate(0), nullptr);
  void* rest = far_allocate(far_free_size() - 16);
  EXPECT_NE(rest, nullptr);
  EXPECT_EQ(far_free_size(), 0u);

  far_release(rest);
  far_release(b);
  far_release(a);
  far_release(nullptr);
  EXPECT_EQ(far_free_size(), start);
}
