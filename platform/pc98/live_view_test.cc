/*
 * Checks the caption's exact text through the overload that takes the program's name, so no view
 * needs opening.
 */
#include "platform/pc98/live_view.h"

#include <gtest/gtest.h>

TEST(LiveView, CaptionNamesThePictureAndAsksForAKeyAtAWait) {
  struct Case {
    const char* file_name;
    bool key_awaited;
    const char* caption;
  } cases[] = {
      {"photo.jpg", false, "pxv — photo.jpg"},
      {"photo.jpg", true, "pxv — photo.jpg — press a key (Esc ends)"},
      {"../pictures/2024/photo.jpg", false, "pxv — photo.jpg"},
      {"-", false, "pxv — standard input"},
      {"", false, "pxv — PC-9801"},  // nothing named
      {"", true, "pxv — PC-9801 — press a key (Esc ends)"},
  };
  // The cases cover a plain name, a path cut to its last part, and both special names.
  for (const Case& c : cases)
    EXPECT_EQ(pc98::live_view_caption("pxv", c.file_name, c.key_awaited), c.caption)
        << c.file_name;
}
