// MAG input end to end: files of the project's MAG encoder and hand-made
// ones (every copy position), 16 and 256 colours, corners off the unit
// boundaries, 200-line pictures; pxc's JPEG must be libjpeg's own encoding
// of the pixels the picture's indexes and palette give.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/mag_fixture.h"
#include "tests/support/test_support.h"
#include "viewer/writers/mag_encoder.h"

namespace {

const char banner[] = "PXC 1.00  JPEG encoder for the PC-9801\n";
const MagFailure kAbort{[](void*, const char* message) {
                          ADD_FAILURE() << message;
                          std::abort();
                        },
                        nullptr};

class StringSink : public MagByteSink {
 public:
  bool write(const uint8_t* bytes, size_t count) override {
    out.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  std::string out;
};

// A picture of flat areas, stripes and noise, so that every kind of copy
// and literal turns up.
std::vector<uint8_t> some_indexes(int colors, int width, int height) {
  std::mt19937 random(static_cast<uint32_t>(width * 131 + height));
  std::vector<uint8_t> p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int v = (x / 9 + y / 5) % 7;
      if ((x + y) % 11 < 3) v = static_cast<int>(random() % colors);
      if (y % 6 == 2) v = x % 3;
      p.push_back(static_cast<uint8_t>(v % colors));
    }
  return p;
}

// What the rows of indexes show through the palette, each row twice for a
// 200-line picture.
Image shown(const std::vector<uint8_t>& indexes, const uint8_t (*palette)[3], int width,
            int height, bool lines_200) {
  Image image{width, lines_200 ? 2 * height : height, 3, {}};
  for (int y = 0; y < height; ++y)
    for (int copy = 0; copy < (lines_200 ? 2 : 1); ++copy)
      for (int x = 0; x < width; ++x) {
        const uint8_t* rgb = palette[indexes[static_cast<size_t>(y) * width + x]];
        image.pixels.insert(image.pixels.end(), rgb, rgb + 3);
      }
  return image;
}

class PxcMag : public testing::Test {
 protected:
  // pxc -Q 90 on the bytes; its JPEG must be the library's own of expected.
  RunResult expect_jpeg(const std::string& mag, const Image& expected,
                        std::vector<std::string> options = {}) {
    EXPECT_TRUE(write_file(dir.file("in.mag"), mag));
    EXPECT_TRUE(write_jpeg(dir.file("ref.jpg"), expected, {.quality = 90}));
    std::vector<std::string> args = {pxc_path(), "-Q", "90"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {dir.file("in.mag"), dir.file("out.jpg")});
    RunResult r = run_program(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("out.jpg")), read_file(dir.file("ref.jpg")));
    return r;
  }
  TempDir dir;
};

std::string progress(int height, int marks) {
  return "\nMAG ==> JPEG\n\x1b[s\n" + std::string(height / 16, 'o') + "\x1b[u\n" +
         std::string(marks, 'O');
}

}  // namespace

TEST_F(PxcMag, FilesOfTheEncoder) {
  struct Case {
    const char* what;
    int colors, x0, y0, width, height;
    bool lines_200;
  } cases[] = {
      {"16 colours", 16, 0, 0, 96, 40, false},
      {"256 colours, odd corner and width", 256, 3, 7, 53, 31, false},
      {"16 colours off the unit boundary", 16, 13, 1, 45, 18, false},
      {"200 lines", 16, 5, 0, 40, 25, true},
      // Rows made ahead on a thread of their own.
      {"256 colours, large", 256, 2, 0, 1101, 600, false},
      {"200 lines, large", 16, 0, 0, 1100, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MagEncoderSettings s;
    s.colors = static_cast<int16_t>(c.colors);
    s.x0 = static_cast<uint16_t>(c.x0);
    s.y0 = static_cast<uint16_t>(c.y0);
    s.width = c.width;
    s.height = c.height;
    s.lines_200 = c.lines_200;
    for (int i = 0; i < c.colors; ++i) {
      s.palette[i][0] = static_cast<uint8_t>(i * 17 % 256);
      s.palette[i][1] = static_cast<uint8_t>(255 - i);
      s.palette[i][2] = static_cast<uint8_t>(i * 89 % 256);
    }
    const std::vector<uint8_t> indexes = some_indexes(c.colors, c.width, c.height);
    MagEncoder encoder(s, kAbort);
    for (int y = 0; y < c.height; ++y) encoder.write_row(indexes.data() + static_cast<size_t>(y) * c.width);
    StringSink sink;
    encoder.finish(sink);

    const Image expected = shown(indexes, s.palette, c.width, c.height, c.lines_200);
    const RunResult r = expect_jpeg(sink.out, expected);
    EXPECT_EQ(r.err, banner);
    EXPECT_EQ(r.out, progress(expected.height, (expected.height + 15) / 16));
    // -d says why the picture is twice as tall as the file's rows.
    const RunResult debug = expect_jpeg(sink.out, expected, {"-d"});
    EXPECT_EQ(debug.err, banner + std::string(c.lines_200 ? "200-line MAG picture: each row is written twice\n" : ""));
  }
}

// A large picture from a regular file is decoded rows ahead on a thread
// of its own: the run says, fails and writes exactly what it does row by
// row, wherever the file ends or goes wrong.
TEST_F(PxcMag, RowsMadeAheadSayWhatRowsMadeInTurnSay) {
  MagEncoderSettings s;
  s.colors = 256;
  s.width = 1100;
  s.height = 640;
  for (int i = 0; i < 256; ++i) s.palette[i][0] = s.palette[i][1] = s.palette[i][2] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> indexes = some_indexes(256, s.width, s.height);
  MagEncoder encoder(s, kAbort);
  for (int y = 0; y < s.height; ++y) encoder.write_row(indexes.data() + static_cast<size_t>(y) * s.width);
  StringSink sink;
  encoder.finish(sink);
  const std::string whole = sink.out;
  auto changed = [&](size_t at) {
    std::string bytes = whole;
    for (size_t i = at; i < at + 40 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"sound", whole, 0},
      {"cut two thirds in", whole.substr(0, whole.size() * 2 / 3), 1},
      {"cut near the end", whole.substr(0, whole.size() - 3), 1},
      {"bytes changed in the middle", changed(whole.size() / 2), -1},
      {"bytes changed near the start", changed(whole.size() / 9), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(dir.file("in.mag"), c.bytes));
    const RunsByThreads runs =
        run_with_one_and_many_threads({pxc_path(), dir.file("in.mag"), dir.file("out.jpg")},
                                      dir.file("out.jpg"));
    if (c.status >= 0) {
      EXPECT_EQ(runs.one.status, c.status);
    }
    expect_same_runs(runs);
  }
}

// Three rows copying from each of the fifteen positions, in a file laid out
// by hand.
TEST_F(PxcMag, EveryCopyPosition) {
  for (int colors : {16, 256}) {
    SCOPED_TRACE(colors);
    const int units = 17, height = 20;
    std::vector<uint8_t> actions(static_cast<size_t>(units) * height, 0);
    for (int y = 17; y < height; ++y)
      for (int u = 2; u < units; ++u) {
        const int n = u - 1;  // 1..15, each unit its own position
        actions[static_cast<size_t>(y) * units + u] = static_cast<uint8_t>(n << 4 | n);
      }
    const MagPlan plan = plan_mag(units, height, actions, 77);
    const int width = units * (colors == 256 ? 4 : 8);
    MagFixture mag;
    mag.colors = colors;
    mag.x1 = static_cast<uint16_t>(width - 1);
    mag.y1 = static_cast<uint16_t>(height - 1);
    uint8_t palette[256][3];
    for (int i = 0; i < colors; ++i) {
      palette[i][0] = static_cast<uint8_t>(i);
      palette[i][1] = static_cast<uint8_t>(i * 7);
      palette[i][2] = static_cast<uint8_t>(255 - i);
      mag.palette.push_back({palette[i][0], palette[i][1], palette[i][2]});
    }
    mag.flag_a = plan.flag_a;
    mag.flag_b = plan.flag_b;
    mag.pixels = plan.pixels;
    const std::vector<uint8_t> indexes = mag_indexes(plan.stored, colors, 0, width - 1, height);
    expect_jpeg(mag_bytes(mag), shown(indexes, palette, width, height, false));
  }
}
