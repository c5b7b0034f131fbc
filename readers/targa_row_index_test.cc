// The rows of a bottom-up run-length Targa file found on several threads,
// segment by segment from the last, are those a single walk from the front
// finds, for every pixel size, segment count and packet mix, with data
// after the packets; a cut file runs out on its last rows, and where the
// walks cannot be sure (bytes that repeat) the rows are not found so.
#include "readers/targa_row_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// Packets for width x height pixels of pixel_bytes: repeats and literals
// of random lengths (long_runs: up to 128, else up to 20), running on
// across rows.
std::string packets_of(int pixel_bytes, int32_t width, int32_t height, bool long_runs,
                       uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int64_t left = int64_t{width} * height; left > 0;) {
    const uint32_t most = long_runs ? 128 : 1 + random() % 20;
    const int count = 1 + static_cast<int>(random() % most);
    const bool repeat = random() % 2 == 0;
    bytes += static_cast<char>((repeat ? 0x80 : 0) | (count - 1));
    for (int i = 0; i < (repeat ? 1 : count) * pixel_bytes; ++i)
      bytes += static_cast<char>(random());
    left -= count;
  }
  return bytes;
}

struct Index {
  std::vector<uint64_t> offsets;
  std::vector<targa::PacketState> states;
  TargaRowIndex view() { return {offsets, states}; }
};

// The walk from the front, as the reader walks a file on one thread.
Index walked_from_front(const std::string& data, int pixel_bytes, int32_t width, int32_t height,
                        uint64_t start) {
  const std::string padded = data + std::string(16, '\0');
  const auto* bytes = reinterpret_cast<const uint8_t*>(padded.data());
  targa::ByteSpan span{bytes + start, bytes + data.size()};
  targa::PacketState state{};
  Index index;
  for (int32_t r = 0; r <= height; ++r) {
    index.offsets.push_back(static_cast<uint64_t>(span.next - bytes));
    if (r == height) break;
    index.states.push_back(state);
    EXPECT_TRUE(targa::unpack_row<false>(state, span, pixel_bytes, nullptr, width));
  }
  return index;
}

void expect_same_index(const Index& got, const Index& expected) {
  ASSERT_EQ(got.offsets, expected.offsets);
  ASSERT_EQ(got.states.size(), expected.states.size());
  for (size_t r = 0; r < got.states.size(); ++r) {
    const targa::PacketState& a = got.states[r];
    const targa::PacketState& b = expected.states[r];
    ASSERT_EQ(a.repeat_left, b.repeat_left) << "row " << r;
    ASSERT_EQ(a.literal_left, b.literal_left) << "row " << r;
    if (a.repeat_left > 0) {
      ASSERT_EQ(std::string(a.pixel, a.pixel + 4), std::string(b.pixel, b.pixel + 4)) << "row " << r;
    }
  }
}

enum class Found { not_started, all_rows, ran_out };

// The rows of data written to a file, found segment by segment from the
// last, each segment's rows before any row above them is asked for.
Found find_rows(const std::string& data, uint64_t start, int pixel_bytes, int32_t width,
                int32_t height, int segments, Index& index) {
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  std::fflush(f);
  TargaRowFinder finder;
  Found found = Found::not_started;
  if (finder.start({fileno(f), start, pixel_bytes, width, height}, segments, index.view())) {
    found = Found::all_rows;
    EXPECT_EQ(finder.rows_known_from(), height);
    while (finder.rows_known_from() > 0) {
      const int32_t before = finder.rows_known_from();
      if (!finder.find_earlier_rows(index.view())) {
        found = Found::ran_out;
        break;
      }
      EXPECT_LE(finder.rows_known_from(), before);
    }
  }
  std::fclose(f);
  return found;
}

TEST(TargaRowFinder, SameAsTheWalkFromTheFront) {
  const std::string header(18, 'h');
  for (int pixel_bytes = 1; pixel_bytes <= 4; ++pixel_bytes) {
    for (bool long_runs : {false, true}) {
      for (const std::string& after : {std::string(), std::string(600, '\x7f')}) {
        for (int segments : {2, 3, 8, 40}) {
          SCOPED_TRACE(testing::Message() << pixel_bytes << " bytes, long runs " << long_runs
                                          << ", " << after.size() << " after, " << segments
                                          << " segments");
          const int32_t width = 1001, height = 400;
          const std::string data =
              header +
              packets_of(pixel_bytes, width, height, long_runs, 7u * pixel_bytes + segments) +
              after;
          const Index expected =
              walked_from_front(data, pixel_bytes, width, height, header.size());
          Index got;
          // Segments of a few thousand bytes may end before their walk
          // meets the true one: then the rows are not found so, and never
          // found wrong.
          const Found found =
              find_rows(data, header.size(), pixel_bytes, width, height, segments, got);
          if (segments <= 3) ASSERT_EQ(found, Found::all_rows);
          if (found == Found::all_rows) expect_same_index(got, expected);
          EXPECT_NE(found, Found::ran_out);
        }
      }
    }
  }
}

TEST(TargaRowFinder, ACutFileRunsOutOnItsLastRows) {
  const int32_t width = 2000, height = 100;
  const std::string data = packets_of(3, width, height, false, 5);
  for (size_t cut : {data.size() / 3, data.size() * 7 / 8, data.size() - 40, data.size() - 1}) {
    SCOPED_TRACE(cut);
    Index index;
    std::FILE* f = std::tmpfile();
    std::fwrite(data.data(), 1, cut, f);
    std::fflush(f);
    TargaRowFinder finder;
    // Either the walks do not meet, or the last rows' walk runs out.
    if (finder.start({fileno(f), 0, 3, width, height}, 4, index.view()))
      EXPECT_FALSE(finder.find_earlier_rows(index.view()));
    std::fclose(f);
  }
}

TEST(TargaRowFinder, NotFoundWhereTheWalksNeverMeet) {
  // One-pixel literals of zeros, four bytes each: a segment's walk that
  // starts between two packets steps over the true ones for ever.
  const int32_t width = 500, height = 100;
  const std::string zeros(1 + size_t{width} * height * 4, '\0');
  Index index;
  EXPECT_EQ(find_rows(zeros, 1, 3, width, height, 3, index), Found::not_started);
}

}  // namespace
