// The MAG decoder on hand-made files: every copy position, both colour
// depths, pictures off the unit boundaries, the streams in any order of the
// file read through a source that hands out a few bytes at a time, and
// every damaged file it must refuse, each with its message.
#include "readers/mag_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/mag_fixture.h"

namespace {

// Carries a failure's text out of the decoder. The std::string takes a copy, so the text outlives
// whatever buffer the decoder passed to the callback.
struct MagError {
  std::string message;
};

// The decoder's fail functions are declared noreturn, so the callback must not come back to them.
// Throwing meets that rule and brings control to the catch in decode. The lambda needs no context,
// hence the null record.
const MagFailure kThrow{[](void*, const char* message) { throw MagError{message}; }, nullptr};

// Hands out the bytes a few at a time, as a pipe may.
class TricklingSource : public MagByteSource {
 public:
  explicit TricklingSource(const std::string& bytes) : bytes_(bytes) {}
  size_t read(uint8_t* out, size_t count) override {
    // The piece size follows from the position: from offset 0, large requests yield 1, 2 and 4
    // bytes (offsets 0, 1, 3), and at offset 7 the cycle starts again. Header fields and stream
    // bytes are thus split across reads. At the end of the data bytes_.size() - at_ is 0, so a
    // request for more returns 0.
    const size_t n = std::min({count, bytes_.size() - at_, 1 + at_ % 7});
    std::copy_n(bytes_.data() + at_, n, out);
    at_ += n;
    return n;
  }
  size_t read_so_far() const { return at_; }

 private:
  // Held by reference, so the string must outlive the source. A temporary passed to decode does,
  // since it lives until the calling expression ends.
  const std::string& bytes_;
  size_t at_ = 0;
};

// On a failure, indexes keeps the rows finished before it, and picture keeps its defaults if open
// itself failed. Tests therefore check error before they compare the rest.
struct Decoded {
  MagPicture picture;
  std::vector<uint8_t> indexes;
  std::string error;  // empty when the file was read to its end
};

// Runs the whole life of a decoder: open, then one read_row for each row. Reading down to the last
// row matters even for tests that look only at error, because the declared size of the last stream
// is checked after that row.
Decoded decode(const std::string& bytes, uint64_t memory_limit = mag_default_memory_limit) {
  Decoded result;
  TricklingSource source(bytes);
  MagDecoder decoder(source, kThrow);
  try {
    decoder.open(memory_limit);
    result.picture = decoder.picture();
    std::vector<uint8_t> row(static_cast<size_t>(result.picture.width));
    for (int32_t y = 0; y < result.picture.height; ++y) {
      decoder.read_row(row.data());
      result.indexes.insert(result.indexes.end(), row.begin(), row.end());
    }
  } catch (const MagError& e) {
    result.error = e.message;
  }
  return result;
}

int units_of(int colors, int x0, int x1) {
  const int unit = colors == 256 ? 4 : 8;
  // Both ends are rounded down to a unit before subtracting, so partly covered units count in
  // full. With 16 colours, x0 3 and x1 60 this gives 60 / 8 - 3 / 8 + 1 = 7 - 0 + 1 = 8 units,
  // although the picture is 58 pixels wide.
  return x1 / unit - x0 / unit + 1;
}

// Random action bytes whose copies all stay inside the picture, every
// position among them where the picture is large enough.
std::vector<uint8_t> random_actions(int units, int height, uint32_t seed, int literal_share) {
  // The raw mt19937 output is fixed by the standard for a given seed, and it is reduced with %
  // instead of a library distribution, so a seed gives the same actions with each standard
  // library.
  std::mt19937 random(seed);
  std::vector<uint8_t> actions;
  std::vector<uint8_t> above(units, 0);
  for (int y = 0; y < height; ++y)
    for (int u = 0; u < units; ++u) {
      // Repeats get a share of 60 percent because a unit whose action equals the one above needs
      // no flag B byte; without them nearly each unit would be a change. In row 0 the remembered
      // action is 0, two literals.
      if (static_cast<int>(random() % 100) < 60) {  // repeat the unit above where it fits
        actions.push_back(above[u]);
        int ok = 1;
        for (int half = 0; half < 2; ++half) {
          const int n = half == 0 ? above[u] >> 4 : above[u] & 15;
          // Nibble 0 is a literal and fits anywhere. Another nibble needs its source word in the
          // picture: unit u holds words 2 * u and 2 * u + 1, the high nibble belonging to the
          // first, and the source lies mag_copy_dx words left and mag_copy_dy rows up.
          ok &= n == 0 || (2 * u + half >= mag_copy_dx[n] && y >= mag_copy_dy[n]);
        }
        if (ok) continue;
        actions.pop_back();
      }
      int nibbles[2];
      for (int half = 0; half < 2; ++half) {
        int n = 0;
        if (static_cast<int>(random() % 100) >= literal_share) {
          n = 1 + static_cast<int>(random() % 15);
          // A copy that would leave the picture becomes a literal, so literal_share is a lower
          // bound in effect. Even with a share of 0, word 0 of row 0 comes out as a literal, as it
          // has nothing to copy from.
          if (2 * u + half < mag_copy_dx[n] || y < mag_copy_dy[n]) n = 0;
        }
        nibbles[half] = n;
      }
      actions.push_back(static_cast<uint8_t>(nibbles[0] << 4 | nibbles[1]));
      // Only a newly drawn action has to be stored; a repeated one is already the value in
      // above[u].
      above[u] = actions.back();
    }
  return actions;
}

// Wraps a plan in a header that matches it. The top row is 3 rather than 0, so a height taken from
// y1 alone would be wrong: height 40 gives y1 = 42, and 42 - 3 + 1 = 40.
MagFixture fixture_for(int colors, int x0, int x1, int height, const MagPlan& plan) {
  MagFixture mag;
  mag.colors = colors;
  mag.x0 = static_cast<uint16_t>(x0);
  mag.x1 = static_cast<uint16_t>(x1);
  mag.y0 = 3;
  mag.y1 = static_cast<uint16_t>(3 + height - 1);
  // The three components follow different formulas so that swapped colours show up. Entry 15 is
  // 255, 240, 75; in a 256-colour palette the casts wrap, and entry 255 is 239, 0, 251.
  for (int i = 0; i < colors; ++i)
    mag.palette.push_back({static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i),
                           static_cast<uint8_t>(i * 5)});
  mag.flag_a = plan.flag_a;
  mag.flag_b = plan.flag_b;
  mag.pixels = plan.pixels;
  return mag;
}

}  // namespace

TEST(MagDecoder, CopiesFromEveryPosition) {
  for (int colors : {16, 256}) {
    for (int n = 1; n <= 15; ++n) {
      // 17 rows of literals, then three rows copying with n wherever both
      // words of a unit can.
      const int units = 6, height = 20;
      std::vector<uint8_t> actions(static_cast<size_t>(units) * height, 0);
      // Copying starts at row 17, where even a copy from 16 rows up lands on row 1, and at unit 2,
      // whose first word is word 4, so a copy 4 words left reaches word 0. Rows 17 to 19 also go
      // into slots 0 to 2 of the decoder's 17-row store, which covers its wrap-around.
      for (int y = 17; y < height; ++y)
        for (int u = 2; u < units; ++u) actions[static_cast<size_t>(y) * units + u] = static_cast<uint8_t>(n << 4 | n);
      const MagPlan plan = plan_mag(units, height, actions, 100 + n);
      // The right edge closes the last unit (47 with 16 colours, 23 with 256), so no padding
      // pixels are dropped here.
      const int x1 = units * (colors == 256 ? 4 : 8) - 1;
      const Decoded got = decode(mag_bytes(fixture_for(colors, 0, x1, height, plan)));
      ASSERT_EQ(got.error, "") << "n " << n << ", " << colors << " colours";
      EXPECT_EQ(got.indexes, mag_indexes(plan.stored, colors, 0, x1, height))
          << "n " << n << ", " << colors << " colours";
    }
  }
}

TEST(MagDecoder, DecodesPicturesOfEveryShape) {
  // The columns decide how much padding is cut. For 256 colours with x0 5 and x1 42, the stored
  // units span columns 4 to 43, 40 pixels, of which one on each side is dropped to leave 38.
  // literal_share is a percentage for random_actions.
  struct Case {
    const char* what;
    int colors, x0, x1, height;
    uint8_t mode_bits;
    int literal_share;
  } cases[] = {
      {"16 colours on unit boundaries", 16, 0, 63, 40, 0, 30},
      {"16 colours, odd left and right columns", 16, 3, 60, 33, 0, 30},
      {"16 colours, one column", 16, 13, 13, 5, 0, 50},
      {"256 colours, odd x0 and width", 256, 5, 42, 37, 0, 30},
      {"256 colours, inside one unit", 256, 1, 2, 19, 0, 50},
      {"200-line picture", 16, 640 - 17, 639, 25, 0x01, 20},
      {"digital 8 colours", 16, 0, 15, 8, 0x02, 40},
      {"mostly literals", 256, 0, 31, 18, 0, 90},
      {"no literals after the first rows", 16, 8, 100, 60, 0, 0},
  };
  for (const Case& c : cases) {
    const int units = units_of(c.colors, c.x0, c.x1);
    const MagPlan plan = plan_mag(units, c.height, random_actions(units, c.height, c.x1, c.literal_share), c.x0);
    MagFixture mag = fixture_for(c.colors, c.x0, c.x1, c.height, plan);
    mag.mode_bits = c.mode_bits;
    const Decoded got = decode(mag_bytes(mag));
    ASSERT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.indexes, mag_indexes(plan.stored, c.colors, c.x0, c.x1, c.height)) << c.what;
    EXPECT_EQ(got.picture.width, c.x1 - c.x0 + 1) << c.what;
    // The height counts stored rows, also for the 200-line case: 25 rows are read there, not 50.
    EXPECT_EQ(got.picture.height, c.height) << c.what;
    EXPECT_EQ(got.picture.lines_200, (c.mode_bits & 1) != 0) << c.what;
    EXPECT_EQ(got.picture.colors, c.colors) << c.what;
    // Stored G, R, B; delivered R, G, B.
    EXPECT_EQ(got.picture.palette[c.colors - 1][0], mag.palette[c.colors - 1][0]) << c.what;
    EXPECT_EQ(got.picture.palette[c.colors - 1][1], mag.palette[c.colors - 1][1]) << c.what;
    EXPECT_EQ(got.picture.palette[c.colors - 1][2], mag.palette[c.colors - 1][2]) << c.what;
  }
}

TEST(MagDecoder, ReadsTheStreamsInAnyOrderOfTheFile) {
  const int units = 5, height = 30;
  const MagPlan plan = plan_mag(units, height, random_actions(units, height, 7, 25), 7);
  const int64_t a = static_cast<int64_t>(plan.flag_a.size());
  const int64_t b = static_cast<int64_t>(plan.flag_b.size());
  const int64_t p = static_cast<int64_t>(plan.pixels.size());
  // Stream offsets count from the start of the 32-byte header; the palette of 16 entries of 3
  // bytes follows it, so 80 is the first offset a stream may have.
  const int64_t start = 32 + 48;
  // In the first case the pixel data comes last and is streamed; in the others it precedes the
  // last stream and has to be held whole. The first case leaves 7 unused bytes between flag A and
  // flag B and one before the pixels, which the decoder must skip.
  struct Case {
    const char* what;
    int64_t a_at, b_at, p_at;
  } cases[] = {
      {"flag A, flag B, pixels with gaps", start + 3, start + a + 10, start + a + b + 11},
      {"pixels first", start + p + b, start + p, start},
      {"flag B last", start, start + a + p, start + a},
      {"flag A last", start + b + p + 1, start, start + b},
  };
  for (const Case& c : cases) {
    MagFixture mag = fixture_for(16, 0, units * 8 - 1, height, plan);
    mag.flag_a_offset = c.a_at;
    mag.flag_b_offset = c.b_at;
    mag.pixel_offset = c.p_at;
    const Decoded got = decode(mag_bytes(mag));
    ASSERT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.indexes, mag_indexes(plan.stored, 16, 0, units * 8 - 1, height)) << c.what;
  }
}

TEST(MagDecoder, KeepsTheCommentAndTheNames) {
  MagFixture mag = fixture_for(16, 0, 7, 1, plan_mag(1, 1, {0}, 1));
  mag.comment = " a comment";
  const Decoded got = decode(mag_bytes(mag));
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.picture.machine, "PC98");
  // The expected name includes its trailing spaces, since the decoder hands over the 18-byte field
  // with its padding. The comment's leading space is likewise kept.
  EXPECT_EQ(got.picture.user, "fixture           ");
  EXPECT_EQ(got.picture.comment, " a comment");
}

namespace {

// A sound file to damage: a picture of 2 units by 4 rows, whose rows 1..3
// change actions (flag B bytes) and copy; and where its parts lie.
struct SoundFile {
  MagPlan plan;
  MagFixture mag;
  int64_t a_at = 32 + 48;  // flag A, from the header's start
  int64_t b_at, p_at;      // flag B and the pixel data
  int64_t b_size, p_size;
};

SoundFile sound_file() {
  // Row by row, two actions each. All six actions below the first row differ from the one above
  // them, so flag B needs six bytes, while the eight units fit one byte of flag A bits.
  const std::vector<uint8_t> actions = {0x00, 0x00, 0x40, 0x41, 0x44, 0x11, 0x45, 0x10};
  SoundFile f;
  f.plan = plan_mag(2, 4, actions, 5);
  f.mag = fixture_for(16, 0, 15, 4, f.plan);
  f.b_at = f.a_at + static_cast<int64_t>(f.plan.flag_a.size());
  f.p_at = f.b_at + static_cast<int64_t>(f.plan.flag_b.size());
  f.b_size = static_cast<int64_t>(f.plan.flag_b.size());
  f.p_size = static_cast<int64_t>(f.plan.pixels.size());
  return f;
}

}  // namespace

TEST(MagDecoder, RefusesCutFiles) {
  const SoundFile f = sound_file();
  const std::string good_bytes = mag_bytes(f.mag);
  ASSERT_EQ(decode(good_bytes).error, "");
  // The header begins right after the 0x1A that ends the comment. The positions in SoundFile count
  // from there, so h has to be added to turn them into file positions.
  const size_t h = good_bytes.find('\x1A') + 1;
  const int64_t a_at = f.a_at, b_at = f.b_at;

  // Several cuts sit one byte short of a boundary: h + 31 leaves 31 of the 32 header bytes, and h
  // + 32 + 47 leaves 47 of the 48 palette bytes. The cut at h + a_at keeps the palette complete
  // and no byte of flag A.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "Not a MAG file (no MAKI02 signature)"},
      {"cut in the signature", good_bytes.substr(0, 5), "Not a MAG file (no MAKI02 signature)"},
      {"cut in the user name", good_bytes.substr(0, 20), "MAG file is shorter than its header"},
      {"cut before the 0x1A", good_bytes.substr(0, h - 1),
       "MAG file is shorter than its header (no 0x1A after the comment)"},
      {"cut in the header", good_bytes.substr(0, h + 31), "MAG file is shorter than its header"},
      {"cut in the palette", good_bytes.substr(0, h + 32 + 47),
       "MAG file is shorter than its header (it ends inside the palette)"},
      {"cut in flag A", good_bytes.substr(0, h + a_at), "MAG file ends inside flag A"},
      {"cut in flag B", good_bytes.substr(0, h + b_at + 1),
       "MAG file: the flag B size points past the end of the file"},
      {"cut in the pixel data", good_bytes.substr(0, good_bytes.size() - 1),
       "MAG file ends inside the pixel data"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes).error, c.message) << c.what;

  std::string maki01 = good_bytes;
  maki01[5] = '1';
  EXPECT_EQ(decode(maki01).error, "Not a MAG file (no MAKI02 signature)");
}

// A picture that needs no flag B byte, whose empty flag B lies past the end
// of the file.
TEST(MagDecoder, RefusesAnEmptyFlagBPastTheEnd) {
  MagFixture no_changes = fixture_for(16, 0, 15, 4, plan_mag(2, 4, std::vector<uint8_t>(8, 0), 5));
  no_changes.flag_b_offset = 1 << 20;
  // The 8 units need one byte of flag A, so the pixel data starts right behind it. That leaves
  // flag B, though empty, as the last stream in file order.
  no_changes.pixel_offset = sound_file().a_at + 1;
  EXPECT_EQ(decode(mag_bytes(no_changes)).error,
            "MAG file: the flag B offset points past the end of the file");
}

TEST(MagDecoder, RefusesHeadersThatDoNotFitTheData) {
  const SoundFile f = sound_file();
  ASSERT_EQ(decode(mag_bytes(f.mag)).error, "");
  // The last two edits go one past what 2 * 4 = 8 units can use: one flag B byte each makes 8, so
  // 9 is refused, and two 2-byte words each make 32 bytes of pixel data, so 33 is refused.
  struct Edit {
    const char* what;
    // A plain function pointer, to which only lambdas without captures convert; that is why the
    // positions and sizes arrive as arguments.
    void (*edit)(MagFixture&, int64_t b_at, int64_t p_at, int64_t b_size, int64_t p_size);
    const char* message;
  } edits[] = {
      {"x1 left of x0", [](MagFixture& m, int64_t, int64_t, int64_t, int64_t) { m.x0 = 16; },
       "MAG file: the picture's right column x1 is left of x0"},
      {"y1 above y0", [](MagFixture& m, int64_t, int64_t, int64_t, int64_t) { m.y1 = 2; },
       "MAG file: the picture's bottom row y1 is above y0"},
      {"flag A inside the palette",
       [](MagFixture& m, int64_t, int64_t, int64_t, int64_t) { m.flag_a_offset = 40; },
       "MAG file: the flag A offset points into the header"},
      {"pixel offset past the end",
       [](MagFixture& m, int64_t, int64_t, int64_t, int64_t p_size) {
         m.pixel_offset = 1 << 30;
         m.pixel_size = p_size;
         m.pixels = "";
       },
       "MAG file: the pixel data offset points past the end of the file"},
      {"pixel size past the end",
       [](MagFixture& m, int64_t, int64_t, int64_t, int64_t p_size) { m.pixel_size = p_size + 2; },
       "MAG file: the pixel data size points past the end of the file"},
      {"flag B size past the end, flag B last",
       [](MagFixture& m, int64_t b_at, int64_t, int64_t b_size, int64_t p_size) {
         // Swaps the two streams so that flag B ends the file, then declares one byte more than it
         // has. The rows decode, and the missing byte is noticed only when the rest of the last
         // stream is read.
         m.pixel_offset = b_at;
         m.flag_b_offset = b_at + p_size;
         m.flag_b_size = b_size + 1;
       },
       "MAG file: the flag B size points past the end of the file"},
      {"flag A runs into flag B",
       [](MagFixture& m, int64_t, int64_t, int64_t, int64_t) { m.flag_b_offset = 32 + 48; },
       "MAG file: flag A is shorter than the picture needs (it runs into the flag B)"},
      {"flag B size reaches into the pixel data",
       [](MagFixture& m, int64_t, int64_t, int64_t b_size, int64_t) { m.flag_b_size = b_size + 1; },
       "MAG file: the flag B size reaches into the pixel data"},
      {"flag B too short",
       [](MagFixture& m, int64_t, int64_t, int64_t b_size, int64_t) { m.flag_b_size = b_size - 1; },
       "MAG file: flag B ends before the last row"},
      {"pixel data too short",
       [](MagFixture& m, int64_t, int64_t, int64_t, int64_t p_size) { m.pixel_size = p_size - 1; },
       "MAG file: pixel data ends before the last row"},
      {"flag B larger than the picture can use",
       [](MagFixture& m, int64_t, int64_t, int64_t, int64_t) { m.flag_b_size = 9; },
       "MAG file: the flag B size is larger than the picture can use"},
      {"pixel data larger than the picture can use",
       [](MagFixture& m, int64_t, int64_t, int64_t, int64_t) { m.pixel_size = 33; },
       "MAG file: the pixel data size is larger than the picture can use"},
  };
  for (const Edit& e : edits) {
    // A fresh copy for each edit, so that one edit's damage does not carry into the next.
    MagFixture mag = f.mag;
    e.edit(mag, f.b_at, f.p_at, f.b_size, f.p_size);
    EXPECT_EQ(decode(mag_bytes(mag)).error, e.message) << e.what;
  }
}

TEST(MagDecoder, RefusesCopiesFromOutsideThePicture) {
  struct Case {
    const char* what;
    // In row order, so the entry at 2 * y + u belongs to unit u of row y. 0x03 at entry 1 is word
    // 3 copying from 4 words left, word -1; 0x90 at entry 4 is row 2 copying from 4 rows up, row
    // -2.
    std::vector<uint8_t> actions;  // 2 units by 3 rows
    const char* message;
  } cases[] = {
      {"left of the first word", {0x10, 0, 0, 0, 0, 0}, "MAG file: a copy reaches left of the row's first word"},
      {"4 words left from word 3", {0x00, 0x03, 0, 0, 0, 0},
       "MAG file: a copy reaches left of the row's first word"},
      {"above the first row", {0x00, 0x40, 0, 0, 0, 0}, "MAG file: a copy reaches above the first row"},
      {"4 rows up from row 2", {0, 0, 0, 0, 0x90, 0}, "MAG file: a copy reaches above the first row"},
      {"16 rows up", {0, 0, 0, 0, 0x0F, 0}, "MAG file: a copy reaches above the first row"},
  };
  for (const Case& c : cases) {
    const MagPlan plan = plan_mag(2, 3, c.actions, 9);
    EXPECT_EQ(decode(mag_bytes(fixture_for(16, 0, 15, 3, plan))).error, c.message) << c.what;
  }
}

TEST(MagDecoder, HoldsNoMoreThanTheMemoryBound) {
  const MagPlan plan = plan_mag(4, 40, random_actions(4, 40, 3, 30), 3);
  const std::string bytes = mag_bytes(fixture_for(256, 0, 15, 40, plan));
  // Flag A (20 bytes) and flag B come before the pixel data.
  const uint64_t held = plan.flag_a.size() + plan.flag_b.size();
  // The bound is inclusive: a limit equal to the held bytes passes, and one byte less is refused.
  // The pixel data does not count, as it is the last stream and is read while the rows are made.
  EXPECT_EQ(decode(bytes, held).error, "");
  EXPECT_EQ(decode(bytes, held - 1).error, "MAG file: the streams before the last one are too large to hold");
}
