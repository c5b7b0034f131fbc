// The MAG encoder through the decoder: pictures of every shape come back
// index for index with their palette and flags, the copy choice uses every
// position where a picture calls for it, and the file's fixed fields are as
// the format lays them out.
#include "viewer/writers/mag_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "readers/mag_decoder.h"
#include "tests/support/mag_string_source.h"
#include "tests/support/mag_fixture.h"

namespace {

// Carries a failure's text out of the code under test as an exception, so that a test can compare
// the wording.
struct MagError {
  std::string message;
};

// The lambda captures nothing, so it converts to the plain function pointer a MagFailure holds. It
// throws rather than returns, which stops the encoder or decoder at the point of failure; the
// context pointer goes unused and is null.
const MagFailure kThrow{[](void*, const char* message) { throw MagError{message}; }, nullptr};

// Collects the encoder's output in memory. With refuse set, write reports failure before it stores
// anything, which stands in for a file that can't be written.
class StringSink : public MagByteSink {
 public:
  bool write(const uint8_t* bytes, size_t count) override {
    if (refuse) return false;
    out.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  std::string out;
  bool refuse = false;
};

enum class Kind { noise, few_colors, flat_shapes, dither };

// The same arguments give the same picture on each platform: mt19937's sequence is fixed by the
// standard, and % is used on it instead of a library distribution, whose results may differ.
// Indexes must stay below colors; dither writes 3 and 9 whatever colors is, so it needs at least
// 10.
std::vector<uint8_t> make_picture(Kind kind, int colors, int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> p(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t& v = p[static_cast<size_t>(y) * width + x];
      switch (kind) {
        case Kind::noise: v = static_cast<uint8_t>(random() % colors); break;
        // % and * group from the left, so this is 0 or 1 times colors - 1: indexes 0 and 15 of 16,
        // or 0 and 255 of 256.
        case Kind::few_colors: v = static_cast<uint8_t>(random() % 2 * (colors - 1)); break;
        case Kind::flat_shapes:
          // Blocks 13 wide and 9 high cycle through 0 to 2, and a disc of radius about 14 around
          // (20, 15) adds 5. At its centre, (1 + 1) % 3 + 5 gives 7, the largest value there is.
          v = static_cast<uint8_t>(((x / 13 + y / 9) % 3 + ((x - 20) * (x - 20) + (y - 15) * (y - 15) < 200) * 5) % colors);
          break;
        case Kind::dither:  // a gradient in a 2x2 ordered dither of two colours
          // The left term climbs from 0 to 3 across the picture and is compared with a threshold
          // of 0 to 3. The y % 3 term stretches the pattern's vertical period from 2 rows to 6.
          v = static_cast<uint8_t>((x * 4 / std::max(width, 1) > ((x & 1) * 2 + (y & 1) + y % 3) % 4) ? 3 : 9);
          break;
      }
    }
  return p;
}

// Each channel follows its own formula, so exchanged channels or shifted entries show up in a
// comparison: entry 1 is 17, 254, 4. Products past 255 wrap in the cast. Fields not set here keep
// their defaults.
MagEncoderSettings settings_for(int colors, int x0, int y0, int width, int height) {
  MagEncoderSettings s;
  s.colors = static_cast<int16_t>(colors);
  s.x0 = static_cast<uint16_t>(x0);
  s.y0 = static_cast<uint16_t>(y0);
  s.width = width;
  s.height = height;
  for (int i = 0; i < colors; ++i) {
    s.palette[i][0] = static_cast<uint8_t>(i * 17);
    s.palette[i][1] = static_cast<uint8_t>(255 - i);
    s.palette[i][2] = static_cast<uint8_t>(i * 3 + 1);
  }
  return s;
}

// Runs the whole encoder: the rows from top to bottom, then finish, which hands the file to the
// sink. The counts are copied out because the encoder is gone once this returns.
std::string encode(const MagEncoderSettings& s, const std::vector<uint8_t>& picture,
                   uint64_t* words_by_nibble = nullptr) {
  MagEncoder encoder(s, kThrow);
  for (int y = 0; y < s.height; ++y) encoder.write_row(picture.data() + static_cast<size_t>(y) * s.width);
  StringSink sink;
  encoder.finish(sink);
  if (words_by_nibble != nullptr) std::copy_n(encoder.words_by_nibble(), 16, words_by_nibble);
  return sink.out;
}

struct Decoded {
  MagPicture picture;
  std::vector<uint8_t> indexes;
};

// The decoder is opened first, since the picture's width and height, read after that, size the row
// buffer and bound the loop. The rows are joined without padding, the layout make_picture uses, so
// whole vectors can be compared.
Decoded decode(const std::string& bytes) {
  StringSource source(bytes);
  MagDecoder decoder(source, kThrow);
  decoder.open();
  Decoded d;
  d.picture = decoder.picture();
  std::vector<uint8_t> row(static_cast<size_t>(d.picture.width));
  for (int y = 0; y < d.picture.height; ++y) {
    decoder.read_row(row.data());
    d.indexes.insert(d.indexes.end(), row.begin(), row.end());
  }
  return d;
}

}  // namespace

TEST(MagEncoder, PicturesComeBackThroughTheDecoder) {
  struct Case {
    const char* what;
    int colors, x0, y0, width, height;
    bool lines_200;
    Kind kind;
    MagCopyChoice choice;
  } cases[] = {
      {"16-colour noise", 16, 0, 0, 64, 40, false, Kind::noise, MagCopyChoice::keep_actions},
      {"16 colours, odd x0 and width", 16, 3, 5, 61, 33, false, Kind::flat_shapes,
       MagCopyChoice::keep_actions},
      {"16 colours, one pixel", 16, 7, 0, 1, 1, false, Kind::noise, MagCopyChoice::keep_actions},
      {"16 colours, 200 lines", 16, 0, 0, 640, 20, true, Kind::dither, MagCopyChoice::keep_actions},
      {"two colours of 16", 16, 1, 0, 99, 50, false, Kind::few_colors, MagCopyChoice::keep_actions},
      {"256-colour noise", 256, 0, 0, 40, 30, false, Kind::noise, MagCopyChoice::keep_actions},
      {"256 colours, odd x0 and width", 256, 5, 1, 37, 45, false, Kind::flat_shapes,
       MagCopyChoice::keep_actions},
      {"256 colours, inside one unit", 256, 1, 0, 2, 18, false, Kind::dither,
       MagCopyChoice::keep_actions},
      {"first match, 16 colours", 16, 2, 0, 70, 40, false, Kind::flat_shapes, MagCopyChoice::first_match},
      {"first match, 256 colours", 256, 0, 0, 33, 40, false, Kind::few_colors, MagCopyChoice::first_match},
      {"picture ends at column 65535", 16, 65535 - 20, 65535 - 9, 21, 10, false, Kind::flat_shapes,
       MagCopyChoice::keep_actions},
  };
  // The last case ends exactly on the limit: column 65515 + 20 and row 65526 + 9 are both 65535.
  for (const Case& c : cases) {
    MagEncoderSettings s = settings_for(c.colors, c.x0, c.y0, c.width, c.height);
    s.lines_200 = c.lines_200;
    s.choice = c.choice;
    const std::vector<uint8_t> picture = make_picture(c.kind, c.colors, c.width, c.height, c.width);
    const std::string file = encode(s, picture);
    const Decoded d = decode(file);
    EXPECT_EQ(d.indexes, picture) << c.what;
    EXPECT_EQ(d.picture.colors, c.colors) << c.what;
    EXPECT_EQ(d.picture.x0, c.x0) << c.what;
    EXPECT_EQ(d.picture.y0, c.y0) << c.what;
    EXPECT_EQ(d.picture.lines_200, c.lines_200) << c.what;
    EXPECT_EQ(0, std::memcmp(d.picture.palette, s.palette, 3 * static_cast<size_t>(c.colors))) << c.what;
    // 32 and 3 * colors are the header and the palette, and 80 leaves room for the text ahead of
    // them. The streams must fit buffer_bound, because select_mag_writer reserves memory by that
    // figure.
    EXPECT_LE(file.size(), 80 + 32 + 3 * c.colors + MagEncoder::buffer_bound(s)) << c.what;
  }
}

TEST(MagEncoder, UsesEveryCopyPositionWhereThePictureCallsForIt) {
  for (int colors : {16, 256}) {
    for (int n = 1; n <= 15; ++n) {
      // Random words, and from row 17 on words that repeat only the one n
      // positions away.
      const int units = 6, height = 20;
      // One action byte a unit, a nibble for each of its two words; for n = 3 the copying units
      // hold 0x33.
      std::vector<uint8_t> actions(static_cast<size_t>(units) * height, 0);
      for (int y = 17; y < height; ++y)
        for (int u = 2; u < units; ++u)
          actions[static_cast<size_t>(y) * units + u] = static_cast<uint8_t>(n << 4 | n);
      const MagPlan plan = plan_mag(units, height, actions, 200 + n);
      // A unit is four bytes of picture: 4 pixels at one byte each, or 8 at half a byte. Six units
      // are 24 or 48 pixels.
      const int width = units * (colors == 256 ? 4 : 8);
      const std::vector<uint8_t> picture = mag_indexes(plan.stored, colors, 0, width - 1, height);
      uint64_t words[16];
      const std::string file = encode(settings_for(colors, 0, 0, width, height), picture, words);
      // Two words in each of 4 units over 3 rows make 24. The count is exact, so it fails both
      // when the encoder picks another position for a planned copy and when it finds a match at n
      // among the random words.
      EXPECT_EQ(words[n], 2u * (units - 2) * (height - 17)) << "n " << n << ", " << colors << " colours";
      EXPECT_EQ(decode(file).indexes, picture) << "n " << n << ", " << colors << " colours";
    }
  }
}

TEST(MagEncoder, WritesTheFixedFieldsAsTheFormatLaysThemOut) {
  MagEncoderSettings s = settings_for(16, 0, 0, 16, 3);
  s.user = "someone";
  // The hex escape ends at the h, which is no hex digit; a letter from a to f there would be taken
  // into it. The byte 0x1A ends the comment in the file, so the one inside the text has to be
  // dropped.
  s.comment = "made\x1Ahere";
  const std::string file = encode(s, std::vector<uint8_t>(48, 2));
  EXPECT_EQ(file.substr(0, 12), "MAKI02  PC98");
  EXPECT_EQ(file.substr(12, 18), "someone           ");
  EXPECT_EQ(file.substr(30, 10), " madehere\x1A");
  // The header starts after the 12, 18 and 10 bytes checked above. The offsets stored in it count
  // from here, not from the start of the file.
  const size_t h = 40;
  EXPECT_EQ(file[h], '\0');
  EXPECT_EQ(file[h + 3], '\0');  // 16 colours, 400 lines
  // Flag A right after the palette, an even number of bytes (6 bits here).
  const auto le32 = [&](size_t at) {
    // The bytes are made unsigned before they are widened, or values from 0x80 up could turn
    // negative. The top one is widened to 32 bits first, so that its shift can't overflow an int.
    return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8 |
                                 static_cast<uint8_t>(file[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24);
  };
  EXPECT_EQ(le32(h + 12), 32u + 48u);
  // 16 pixels are 2 units, so 3 rows need 6 bits: one byte, rounded up to two.
  EXPECT_EQ(le32(h + 16), 32u + 48u + 2u);
  // Each stream begins where the one before it ends, and the next check lets nothing follow the
  // last.
  EXPECT_EQ(le32(h + 24), le32(h + 16) + le32(h + 20));
  EXPECT_EQ(file.size(), h + le32(h + 24) + le32(h + 28));
  // G, R, B.
  EXPECT_EQ(static_cast<uint8_t>(file[h + 32 + 3]), s.palette[1][1]);
  EXPECT_EQ(static_cast<uint8_t>(file[h + 32 + 4]), s.palette[1][0]);
  EXPECT_EQ(static_cast<uint8_t>(file[h + 32 + 5]), s.palette[1][2]);
}

TEST(MagEncoder, KeepingActionsMakesSmallerFiles) {
  for (Kind kind : {Kind::flat_shapes, Kind::dither, Kind::few_colors}) {
    MagEncoderSettings s = settings_for(16, 0, 0, 320, 200);
    const std::vector<uint8_t> picture = make_picture(kind, 16, s.width, s.height, 1);
    // The settings still hold their default choice here; first_match is set only for the second
    // encoding of the same picture.
    const size_t kept = encode(s, picture).size();
    s.choice = MagCopyChoice::first_match;
    EXPECT_LT(kept, encode(s, picture).size()) << static_cast<int>(kind);
  }
}

TEST(MagEncoder, RefusesWhatNoMagFileHolds) {
  // Returns the failure's message, or an empty string if the file was written. The constructor is
  // inside the try too, so a refusal counts whether it comes there, at a row or at the end. The
  // one row serves for each row of the picture.
  const auto failure = [](const MagEncoderSettings& s, const std::vector<uint8_t>& row, bool refuse) {
    try {
      MagEncoder encoder(s, kThrow);
      for (int y = 0; y < s.height; ++y) encoder.write_row(row.data());
      StringSink sink;
      sink.refuse = refuse;
      encoder.finish(sink);
    } catch (const MagError& e) {
      return e.message;
    }
    return std::string();
  };
  const std::vector<uint8_t> row(300, 1);
  std::vector<uint8_t> bad_row = row;
  // The first index past a palette of 16.
  bad_row[17] = 16;
  EXPECT_EQ(failure(settings_for(16, 0, 0, 300, 2), bad_row, false),
            "MAG encoder: a colour index past the palette");
  EXPECT_EQ(failure(settings_for(16, 0, 0, 300, 2), row, true), "Output file write error");
  EXPECT_EQ(failure(settings_for(16, 65300, 0, 300, 2), row, false),
            "MAG file: the picture reaches past column or row 65535");
  EXPECT_EQ(failure(settings_for(16, 0, 65535, 300, 2), row, false),
            "MAG file: the picture reaches past column or row 65535");
  MagEncoderSettings eight = settings_for(16, 0, 0, 300, 2);
  eight.colors = 8;
  EXPECT_EQ(failure(eight, row, false), "MAG files hold 16 or 256 colours");
}
