/*
 * Checks splitting, rejoining, and replacing and comparing extensions on fixed paths. The table
 * covers drives, both separators, dots in folder names and names longer than 8.3.
 */
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

TEST(DosPath, SplitsAndJoins) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* base;
    const char* ext;
  } cases[] = {
      {"C:\\IMG\\PIC.RGB", "C:", "\\IMG\\", "PIC", ".RGB"},
      {"PIC", "", "", "PIC", ""},
      {"out/pic.q0", "", "out/", "pic", ".q0"},
      {"a.b/c", "", "a.b/", "c", ""},
      {"dir\\sub/x.tar.gz", "", "dir\\sub/", "x.tar", ".gz"},
      {"D:A.RGB", "D:", "", "A", ".RGB"},
      {"photograph_long_name.rgb", "", "", "photograph_long_name", ".rgb"},
  };
  for (const Case& c : cases) {
    DosPath p = split_dos_path(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.base, c.base) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
    // Joining must restore the exact spelling, mixed separators included.
    EXPECT_EQ(merge_dos_path(p), c.path);
  }
}

TEST(DosPath, ReplacesOrAppendsExtension) {
  EXPECT_EQ(with_extension("C:\\IMG\\PIC.RGB", ".fal"), "C:\\IMG\\PIC.fal");
  EXPECT_EQ(with_extension("PIC", ".fal"), "PIC.fal");
  EXPECT_EQ(with_extension("D:\\WORK\\A.RGB", ".ipr"), "D:\\WORK\\A.ipr");
  // The dot belongs to the folder, so the extension is appended.
  EXPECT_EQ(with_extension("x.d/data", ".ipr"), "x.d/data.ipr");
  EXPECT_TRUE(same_extension(".FAL", ".fal"));
  // A shorter extension is no match, even where it is a prefix of the other.
  EXPECT_FALSE(same_extension(".fa", ".fal"));
}
