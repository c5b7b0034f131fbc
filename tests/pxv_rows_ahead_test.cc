// pxv reading large GIF, MAG and bottom-up Targa files, whose rows the
// readers make ahead on a thread of their own: the pixels are exactly the
// picture's, and a run with one thread and a run with several say, fail,
// write and leave the same, wherever the file ends, with the GIF writer's
// compressor on a thread of its own too, and where the output cannot be
// written (there pxc too).
#include <gtest/gtest.h>

#include "tests/support/picture_files.h"
#include "tests/support/pxv_fixture.h"
#include "tests/support/test_support.h"

namespace {

class PxvRowsAhead : public PxvTest {};

// Large enough for rows made ahead (512 K pixels and more).
constexpr int kWidth = 1024;
constexpr int kHeight = 640;

TEST_F(PxvRowsAhead, SameForEveryThreadCount) {
  const IndexedPicture wide = some_picture(kWidth, kHeight, 256, false);
  const Image card = make_test_card(kWidth, kHeight);
  const std::string gif = gif_of(wide);
  const std::string mag = mag_of(wide, 256);
  const std::string packed = targa_of(card, true, true);
  const std::string plain = targa_of(card, true, false);
  struct Case {
    const char* what;
    std::string bytes;
    const Image* expected;  // nullptr: the file is cut, the run fails
  } cases[] = {
      {"GIF", gif, nullptr},
      {"MAG", mag, nullptr},
      {"bottom-up RLE Targa", packed, &card},
      {"bottom-up Targa", plain, &card},
      {"GIF, cut", gif.substr(0, gif.size() * 2 / 3), nullptr},
      {"MAG, cut", mag.substr(0, mag.size() * 2 / 3), nullptr},
      {"bottom-up RLE Targa, cut", packed.substr(0, packed.size() * 2 / 3), nullptr},
  };
  const Image indexed = wide.rgb();
  cases[0].expected = cases[1].expected = &indexed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(dir.file("in.pic"), c.bytes));
    for (const char* option : {"-P", "-N", "-G"}) {
      SCOPED_TRACE(option);
      const RunsByThreads runs = run_with_one_and_many_threads(
          {pxv_path(), option, dir.file("in.pic"), dir.file("out.img")}, dir.file("out.img"));
      EXPECT_EQ(runs.one.status, c.expected != nullptr ? 0 : 1) << runs.one.err;
      expect_same_runs(runs);
      if (c.expected == nullptr) {
        EXPECT_EQ(runs.many_file, "");
        continue;
      }
      if (std::string(option) == "-G") continue;  // its colours are mapped
      const Image got = std::string(option) == "-P" ? parse_pnm(runs.many_file)
                                                    : read_back(dir.file("out.img"), "png");
      EXPECT_EQ(max_difference(got, *c.expected), 0);
    }
  }
}

// Pixels mostly each their own colour, one in eight starting a run of
// two to eleven, so that a run-length file holds repeats and literals of
// many lengths: several megabytes, whose packets are walked in segments
// on several threads.
Image runs_picture(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height * 3);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 8; };
  for (size_t i = 0; i < image.pixels.size();) {
    const uint32_t color = next(), run = next() % 8 == 0 ? 2 + next() % 10 : 1;
    for (uint32_t k = 0; k < run && i < image.pixels.size(); ++k, i += 3) {
      image.pixels[i] = static_cast<uint8_t>(color);
      image.pixels[i + 1] = static_cast<uint8_t>(color >> 8);
      image.pixels[i + 2] = static_cast<uint8_t>(color >> 16);
    }
  }
  return image;
}

// A large bottom-up run-length file: its rows found on several threads are
// the rows found on one, byte for byte, whole and cut, and where every
// packet is alike (one-pixel literals of one colour, so that no segment's
// walk meets the true one) the file is walked from the front.
TEST_F(PxvRowsAhead, LargeRunLengthTargaSameForEveryThreadCount) {
  const Image runs = runs_picture(3000, 1600);
  // 4-byte packets, a count that three segments split off their starts.
  Image black = make_test_card(1198, 1001);
  std::fill(black.pixels.begin(), black.pixels.end(), 0);
  std::string alike = targa_of(black, true, false);
  alike[2] = 10;  // run-length, with every pixel its own literal packet
  std::string packets;
  for (size_t i = 18; i < alike.size(); i += 3) packets += std::string(1, '\0') + alike.substr(i, 3);
  alike = alike.substr(0, 18) + packets;
  const std::string whole = targa_of(runs, true, true);
  ASSERT_GT(whole.size(), size_t{4} << 20);
  const struct {
    const char* what;
    std::string bytes;
    const Image* expected;
  } cases[] = {
      {"runs", whole, &runs},
      {"runs, last packets cut", whole.substr(0, whole.size() - 100), nullptr},
      {"runs, cut in the first segment", whole.substr(0, whole.size() / 10), nullptr},
      {"alike packets", alike, &black},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(dir.file("in.tga"), c.bytes));
    const RunsByThreads runs_of = run_with_one_and_many_threads(
        {pxv_path(), "-P", dir.file("in.tga"), dir.file("out.ppm")}, dir.file("out.ppm"));
    EXPECT_EQ(runs_of.one.status, c.expected != nullptr ? 0 : 1) << runs_of.one.err;
    EXPECT_EQ(runs_of.many.status, runs_of.one.status);
    EXPECT_EQ(runs_of.many.err, runs_of.one.err);
    EXPECT_TRUE(runs_of.many_file == runs_of.one_file);
    if (c.expected != nullptr) EXPECT_EQ(max_difference(parse_pnm(runs_of.many_file), *c.expected), 0);
  }
}

// The main thread fails while the rows are still being made ahead: the
// run ends with the write's message, the same for every thread count.
TEST_F(PxvRowsAhead, AnOutputThatCannotBeWrittenEndsTheRunAsOnOneThread) {
  const IndexedPicture wide = some_picture(kWidth, kHeight, 256, false);
  const Image card = make_test_card(kWidth, kHeight);
  const std::string files[] = {gif_of(wide), mag_of(wide, 256), targa_of(card, true, true)};
  for (const std::string& bytes : files) {
    ASSERT_TRUE(write_file(dir.file("in.pic"), bytes));
    const std::vector<std::string> runs_of[] = {
        {pxv_path(), "-P", dir.file("in.pic"), "/dev/full"},
        {pxv_path(), "-G", dir.file("in.pic"), "/dev/full"},
        {pxc_path(), dir.file("in.pic"), "/dev/full"},
    };
    for (const std::vector<std::string>& args : runs_of) {
      SCOPED_TRACE(args[1]);
      const RunsByThreads runs = run_with_one_and_many_threads(args, "");
      EXPECT_EQ(runs.one.status, 1);
      EXPECT_EQ(runs.many.status, 1);
      EXPECT_EQ(runs.many.err, runs.one.err);
    }
  }
}

}  // namespace
