// The GIF reader inside the process, pixel for pixel: LZW streams of every
// shape a coder can give, interlaced row order, colour maps, and files made
// by independent tools. Messages and failures are tested through pxc.
#include "readers/gif_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/reader_test_harness.h"
#include "tests/support/gif_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::vector<GifColor> gray_map(int entries) {
  std::vector<GifColor> map;
  for (int i = 0; i < entries; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 255 / (entries - 1));
    map.push_back({v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i * 37)});
  }
  return map;
}

// Patches of runs and noise, so strings of every length get into the table.
std::vector<int> some_indexes(int count, int colors, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> indexes(count);
  int run_value = 0;
  for (int i = 0; i < count; ++i) {
    if ((i / 97) % 3 == 0) {
      indexes[i] = static_cast<int>(random() % colors);
    } else {
      if (i % 13 == 0) run_value = static_cast<int>(random() % colors);
      indexes[i] = run_value;
    }
  }
  return indexes;
}

Image read_gif(const std::string& bytes) {
  return read_with_module(install_gif_reader, bytes).image;
}

}  // namespace

TEST(GifReader, DecodesEveryShapeOfCodeStream) {
  struct Case {
    const char* what;
    int colors;
    int width, height;
    LzwOptions lzw;
    int block_length;
  } cases[] = {
      {"2 colours, 3-bit first codes", 2, 61, 40, {.code_size = 2}, 255},
      {"16 colours", 16, 200, 90, {.code_size = 4}, 255},
      {"clear after every 254 codes", 256, 300, 50, {.code_size = 8, .clear_every = 254}, 255},
      {"clear when the table is full", 256, 400, 300, {.code_size = 8}, 255},
      {"past 4096 codes without a clear", 256, 400, 300,
       {.code_size = 8, .clear_when_full = false}, 255},
      {"without a clear past the megabytes a history holds", 256, 1500, 1500,
       {.code_size = 8, .clear_when_full = false}, 255},
      {"12-bit codes over one-byte sub-blocks", 64, 300, 200,
       {.code_size = 6, .clear_when_full = false}, 1},
      {"two-byte sub-blocks", 8, 120, 50, {.code_size = 3}, 2},
      {"sub-blocks about a word long", 256, 333, 47, {.code_size = 8}, 9},
      {"minimum code size 11", 256, 150, 100, {.code_size = 11}, 255},
  };
  for (const Case& c : cases) {
    GifFixture gif;
    gif.width = c.width;
    gif.height = c.height;
    gif.global_map = gray_map(c.colors);
    gif.indexes = some_indexes(c.width * c.height, c.colors, c.width);
    gif.lzw = c.lzw;
    gif.block_length = c.block_length;
    const Image image = read_gif(gif_bytes(gif));
    EXPECT_EQ(max_difference(image, gif_expected_image(c.width, c.height, gif.indexes,
                                                         gif.global_map)),
              0)
        << c.what;
  }
}

// One colour throughout makes each string one longer than the last; with
// minimum code size 2 and no clear the last strings are over 4000 long,
// which the byte stack must hold without taking them for corrupt data.
TEST(GifReader, LongestStringsFitTheStack) {
  GifFixture gif;
  gif.width = 4096;
  gif.height = 2100;
  gif.global_map = gray_map(4);
  gif.indexes.assign(gif.width * gif.height, 3);
  gif.lzw = {.code_size = 2, .clear_when_full = false};
  const Image image = read_gif(gif_bytes(gif));
  EXPECT_EQ(max_difference(image, gif_expected_image(gif.width, gif.height, gif.indexes,
                                                       gif.global_map)),
            0);
}

TEST(GifReader, InterlacedRowsComeOutInDisplayOrder) {
  // Each row holds its display row number; the file stores 0, 4, 2, 5 ...
  auto interlaced_gif = [](int height, int code_size) {
    GifFixture gif;
    gif.width = 5;
    gif.height = height;
    gif.interlaced = true;
    gif.global_map = gray_map(256);
    gif.lzw.code_size = code_size;
    for (int row : interlaced_order(height))
      for (int x = 0; x < gif.width; ++x) gif.indexes.push_back(row % 256);
    return gif;
  };
  EXPECT_EQ(interlaced_order(8), (std::vector<int>{0, 4, 2, 6, 1, 3, 5, 7}));
  for (int height : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 300}) {
    for (int code_size : {8, 9}) {  // one byte, then two per stored index
      const ReaderResult r = read_with_module(install_gif_reader,
                                              gif_bytes(interlaced_gif(height, code_size)));
      const std::vector<GifColor> map = gray_map(256);
      for (int y = 0; y < height; ++y)
        ASSERT_EQ(r.image.at(0, y)[0], map[y % 256][0]) << height << " row " << y;
      // The first request loads the whole image and hands over to the server.
      EXPECT_NE(r.row_operations[0], r.row_operations[1]);
      for (size_t i = 2; i < r.row_operations.size(); ++i)
        EXPECT_EQ(r.row_operations[i], r.row_operations[1]);
    }
  }
}

TEST(GifReader, EightStoredRowsInTheOrderOfThePasses) {
  GifFixture gif;
  gif.width = 3;
  gif.height = 8;
  gif.interlaced = true;
  gif.global_map = gray_map(8);
  // Stored row s holds index s: display rows 0..7 must show 0, 4, 2, 5, 1, 6, 3, 7.
  for (int s = 0; s < 8; ++s)
    for (int x = 0; x < 3; ++x) gif.indexes.push_back(s);
  gif.lzw.code_size = 3;
  const Image image = read_gif(gif_bytes(gif));
  const int stored[8] = {0, 4, 2, 5, 1, 6, 3, 7};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(image.at(1, y)[0], gif.global_map[stored[y]][0]) << y;
}

TEST(GifReader, ColourMaps) {
  GifFixture gif;
  gif.width = 4;
  gif.height = 2;
  gif.lzw.code_size = 2;
  gif.indexes = {0, 1, 2, 3, 3, 2, 1, 0};
  const std::vector<GifColor> global = {{{10, 20, 30}}, {{40, 50, 60}}, {{70, 80, 90}},
                                        {{100, 110, 120}}};
  const std::vector<GifColor> local = {{{1, 2, 3}}, {{4, 5, 6}}};

  gif.global_map = global;
  EXPECT_EQ(max_difference(read_gif(gif_bytes(gif)),
                           gif_expected_image(4, 2, gif.indexes, global)),
            0);
  // A local map takes the place of the global one; the entries it does not
  // reach keep the global colours.
  gif.local_map = local;
  std::vector<GifColor> merged = global;
  merged[0] = local[0];
  merged[1] = local[1];
  EXPECT_EQ(max_difference(read_gif(gif_bytes(gif)),
                           gif_expected_image(4, 2, gif.indexes, merged)),
            0);
  // Indexes that no map defines are black.
  gif.global_map.clear();
  EXPECT_EQ(max_difference(read_gif(gif_bytes(gif)),
                           gif_expected_image(4, 2, gif.indexes, local)),
            0);
  gif.local_map.clear();
  const Image no_map = read_gif(gif_bytes(gif));
  EXPECT_EQ(no_map.pixels, std::vector<uint8_t>(4 * 2 * 3, 0));
}

// Minimum code sizes above 8 give codes below the clear code that are past
// any colour map: black, in both row forms.
TEST(GifReader, IndexesPastAByteAreBlack) {
  for (bool interlaced : {false, true}) {
    GifFixture gif;
    gif.width = 6;
    gif.height = 1;
    gif.interlaced = interlaced;
    gif.global_map = gray_map(256);
    gif.lzw.code_size = 10;
    gif.indexes = {255, 256, 300, 1023, 0, 511};
    const Image image = read_gif(gif_bytes(gif));
    EXPECT_EQ(max_difference(image, gif_expected_image(6, 1, gif.indexes, gif.global_map)), 0)
        << interlaced;
  }
}

TEST(GifReader, BlocksBeforeTheImageAndASecondImage) {
  GifFixture gif;
  gif.version = "87a";
  gif.width = 10;
  gif.height = 10;
  gif.global_map = gray_map(16);
  gif.lzw.code_size = 4;
  gif.indexes = some_indexes(100, 16, 7);
  gif.before_image = gif_extension(0xf9, std::string("\x04\x00\x00\x00\x00", 5)) + "\x00\x13" +
                     gif_extension(0xfe, "a comment") + gif_extension(0xff, std::string(300, 'x'));
  GifFixture second = gif;
  second.indexes = some_indexes(100, 16, 8);
  // The second image follows the first one's data: its bytes from the
  // descriptor on, after the header, the screen and the map.
  gif.after_image = gif_bytes(second).substr(13 + 48 + gif.before_image.size());
  const ReaderResult r = read_with_module(install_gif_reader, gif_bytes(gif));
  EXPECT_EQ(r.image.width, 10);
  EXPECT_EQ(r.color_space, ColorSpace::RGB);
  EXPECT_EQ(max_difference(r.image, gif_expected_image(10, 10, gif.indexes, gif.global_map)), 0);
}

// Files from independent coders, against the pixels an independent decoder
// finds in them.
TEST(GifReader, FilesOfOtherCoders) {
  TempDir dir;
  const Image card = make_test_card(203, 77);
  ASSERT_TRUE(write_pnm(dir.file("card.ppm"), card));
  for (const char* interlace : {"None", "GIF"}) {
    const std::string gif = dir.file("card.gif");
    ASSERT_EQ(run_program({"/usr/bin/convert", dir.file("card.ppm"), "-interlace", interlace,
                           gif})
                  .status,
              0);
    ASSERT_EQ(run_program({"/usr/bin/convert", gif, "-depth", "8", dir.file("theirs.ppm")})
                  .status,
              0);
    EXPECT_EQ(max_difference(read_gif(read_file(gif)), read_pnm(dir.file("theirs.ppm"))), 0)
        << interlace;
  }

  // giflib's own coder, from a text description of the pixels.
  std::string text =
      "screen width 6\nscreen height 9\nscreen colors 4\nscreen background 0\n"
      "pixel aspect byte 0\n\nscreen map\n\trgb 000 000 000 is 0\n\trgb 255 000 000 is 1\n"
      "\trgb 000 255 000 is 2\n\trgb 000 000 255 is 3\nend\n\n"
      "image # 1\nimage left 0\nimage top 0\nimage interlaced\nimage bits 6 by 9\n";
  std::vector<int> indexes;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 6; ++x) {
      indexes.push_back((x + y * y) % 4);
      text += static_cast<char>('0' + indexes.back());
    }
    text += '\n';
  }
  ASSERT_TRUE(write_file(dir.file("d.txt"), text));
  const RunResult built =
      run_program({"/bin/sh", "-c", "gifbuild " + dir.file("d.txt") + " > " + dir.file("d.gif")});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::vector<GifColor> map = {{{0, 0, 0}}, {{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}};
  EXPECT_EQ(max_difference(read_gif(read_file(dir.file("d.gif"))),
                           gif_expected_image(6, 9, indexes, map)),
            0);
}
