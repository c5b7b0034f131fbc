// The Targa reader inside the process, sample for sample: pixel sizes and
// their conversions, run-length packets, row order and colour maps.
// Messages and failures are tested through pxc.
#include "readers/targa_reader.h"

#include <gtest/gtest.h>

#include "tests/support/reader_test_harness.h"
#include "tests/support/targa_fixture.h"
#include "tests/support/test_support.h"

namespace {

Image read_targa(const TargaFixture& t) {
  return read_with_module(install_targa_reader, targa_bytes(t)).image;
}

// B, G, R bytes of an image, rows top first.
std::string bgr_bytes(const Image& image) {
  std::string out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      out += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
    }
  return out;
}

std::string flipped_rows(const std::string& bytes, int row_bytes) {
  std::string out;
  for (size_t at = bytes.size(); at > 0; at -= row_bytes) out += bytes.substr(at - row_bytes, row_bytes);
  return out;
}

Image rgb_row(const std::vector<std::array<uint8_t, 3>>& pixels) {
  Image image{static_cast<int>(pixels.size()), 1, 3, {}};
  for (const auto& p : pixels) image.pixels.insert(image.pixels.end(), p.begin(), p.end());
  return image;
}

}  // namespace

TEST(TargaReader, SixteenBitPixels) {
  for (uint8_t bits : {16, 15}) {
    TargaFixture t{.width = 6, .height = 1, .pixel_bits = bits};
    for (uint16_t v : {0x7FFF, 0x8000, 0x001F, 0x03E0, 0x7C00, 0x8421})
      t.pixels += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    const Image expected = rgb_row(
        {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {8, 8, 8}});
    EXPECT_EQ(max_difference(read_targa(t), expected), 0) << int(bits);
  }
}

TEST(TargaReader, TwentyFourAndThirtyTwoBitPixels) {
  TargaFixture t{.width = 2, .height = 1, .pixel_bits = 32};
  t.pixels = std::string("\x0a\x14\x1e\x28\x01\x02\x03\xff", 8);
  EXPECT_EQ(max_difference(read_targa(t), rgb_row({{30, 20, 10}, {3, 2, 1}})), 0);
  t.pixel_bits = 24;
  t.pixels = std::string("\x0a\x14\x1e\x01\x02\x03", 6);
  EXPECT_EQ(max_difference(read_targa(t), rgb_row({{30, 20, 10}, {3, 2, 1}})), 0);
}

TEST(TargaReader, PacketHeaderExtremesAcrossRows) {
  // 0x80: one pixel; 0xFF: 128 copies; 0x00: one literal; 0x7F: 128
  // literals. 258 pixels over rows of 43, so packets run over row ends.
  std::string packets = "\x80\x01\x02\x03";
  packets += "\xff\x04\x05\x06";
  packets += std::string("\x00\x07\x08\x09", 4);
  std::string literals;
  for (int i = 0; i < 128; ++i)
    literals += {static_cast<char>(i), static_cast<char>(2 * i), static_cast<char>(255 - i)};
  packets += "\x7f" + literals;
  std::string plain = "\x01\x02\x03";
  for (int i = 0; i < 128; ++i) plain += "\x04\x05\x06";
  plain += "\x07\x08\x09" + literals;

  TargaFixture rle{.image_type = 10, .width = 43, .height = 6, .pixels = packets};
  TargaFixture raw{.image_type = 2, .width = 43, .height = 6, .pixels = plain};
  const Image expected = read_targa(raw);
  EXPECT_EQ(expected.at(0, 0)[0], 3);
  EXPECT_EQ(expected.at(42, 2)[0], 6);  // pixel 128, the last copy
  EXPECT_EQ(expected.at(0, 3)[0], 9);   // pixel 129, the one literal
  EXPECT_EQ(max_difference(read_targa(rle), expected), 0);
}

TEST(TargaReader, RunLengthFilesMatchTheirPlainForms) {
  const Image card = make_test_card(97, 61);
  const std::string bgr = bgr_bytes(card);
  TargaFixture plain{.width = 97, .height = 61, .pixels = bgr};
  EXPECT_EQ(max_difference(read_targa(plain), card), 0);
  TargaFixture rle = plain;
  rle.image_type = 10;
  rle.pixels = targa_packets(bgr, 3);
  EXPECT_EQ(max_difference(read_targa(rle), card), 0);

  // Flat areas: long repeat packets over many rows.
  Image flat{50, 40, 3, std::vector<uint8_t>(50 * 40 * 3, 77)};
  for (int x = 0; x < 50; ++x) flat.at(x, 20)[1] = static_cast<uint8_t>(x);
  rle.width = 50;
  rle.height = 40;
  rle.pixels = targa_packets(bgr_bytes(flat), 3);
  EXPECT_EQ(max_difference(read_targa(rle), flat), 0);
}

// Every pixel size through the run-length path: repeats of one pixel
// filled in whole, literals copied, against the plain form of each.
TEST(TargaReader, RunLengthPacketsOfEveryPixelSize) {
  struct Kind {
    uint8_t type, bits, map_type;
  } kinds[] = {{3, 8, 0}, {1, 8, 1}, {2, 16, 0}, {2, 24, 0}, {2, 32, 0}};
  for (const Kind& k : kinds) {
    const int bytes = k.bits / 8;
    std::string plain;
    for (int i = 0; i < 37 * 9; ++i) {
      const int v = i % 37 < 20 ? i / 37 : i * 7;  // runs, then changing pixels
      for (int b = 0; b < bytes; ++b) plain += static_cast<char>((v + 31 * b) & 0x7F);
    }
    for (uint8_t descriptor : {0x20, 0x00}) {
      TargaFixture raw{.map_type = k.map_type, .image_type = k.type, .width = 37, .height = 9,
                       .pixel_bits = k.bits, .descriptor = descriptor, .pixels = plain};
      if (k.map_type == 1) {
        raw.map_length = 128;
        raw.map_entry_bits = 24;
        for (int i = 0; i < 128; ++i) raw.map += {static_cast<char>(i), '\x40', static_cast<char>(2 * i)};
      }
      TargaFixture rle = raw;
      rle.image_type = static_cast<uint8_t>(k.type + 8);
      rle.pixels = targa_packets(plain, bytes);
      const Image expected = read_targa(raw);
      ASSERT_EQ(expected.height, 9);
      EXPECT_EQ(max_difference(read_targa(rle), expected), 0) << int(k.type) << " " << int(k.bits);
      const std::string bytes = targa_bytes(rle);
      EXPECT_EQ(max_difference(read_with_module(install_targa_reader, bytes, false).image,
                               expected), 0)
          << int(k.type) << " " << int(k.bits) << " from a pipe";
    }
  }
}

// From a regular file the rows are read where they lie, from a pipe
// through the whole-image store: either way the first request hands the
// reading over to a row server, and the last stored row comes first.
TEST(TargaReader, BottomUpFilesAreServedTopFirst) {
  const Image card = make_test_card(64, 33);
  for (bool regular_file : {true, false})
    for (uint8_t type : {2, 10}) {
      std::string stored = flipped_rows(bgr_bytes(card), 64 * 3);
      TargaFixture t{.id = "an id field", .image_type = type, .width = 64, .height = 33,
                     .descriptor = 0x00,
                     .pixels = type == 10 ? targa_packets(stored, 3) : stored};
      const ReaderResult r = read_with_module(install_targa_reader, targa_bytes(t), regular_file);
      EXPECT_EQ(max_difference(r.image, card), 0) << int(type) << regular_file;
      EXPECT_NE(r.row_operations[0], r.row_operations[1]);
      for (size_t i = 2; i < r.row_operations.size(); ++i)
        EXPECT_EQ(r.row_operations[i], r.row_operations[1]);
    }
  // Attribute bits (and with them the right-to-left bit) change nothing.
  TargaFixture t{.width = 64, .height = 33, .descriptor = 0x20 | 0x1F,
                 .pixels = bgr_bytes(card)};
  EXPECT_EQ(max_difference(read_targa(t), card), 0);
}

TEST(TargaReader, GrayscaleIsOneComponent) {
  const Image card = make_test_card(40, 20, 1);
  const std::string gray(card.pixels.begin(), card.pixels.end());
  for (uint8_t type : {3, 11}) {
    TargaFixture t{.image_type = type, .width = 40, .height = 20, .pixel_bits = 8,
                   .descriptor = 0x00,
                   .pixels = flipped_rows(gray, 40)};
    if (type == 11) t.pixels = targa_packets(t.pixels, 1);
    const ReaderResult r = read_with_module(install_targa_reader, targa_bytes(t));
    EXPECT_EQ(r.color_space, ColorSpace::Grayscale);
    EXPECT_EQ(max_difference(r.image, card), 0) << int(type);
  }
}

TEST(TargaReader, ColourMaps) {
  // Three entries; indexes at or past the map's length are black.
  TargaFixture t{.id = "an identification field", .map_type = 1, .image_type = 1,
                 .map_length = 3, .map_entry_bits = 24, .width = 5, .height = 1,
                 .pixel_bits = 8};
  t.map = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
  t.pixels = std::string("\x00\x01\x02\x03\xff", 5);
  const Image expected = rgb_row({{3, 2, 1}, {6, 5, 4}, {9, 8, 7}, {0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(max_difference(read_targa(t), expected), 0);
  t.image_type = 9;
  t.pixels = std::string("\x81\x00\x02\x01\x02\x03\x80\xff", 8);
  EXPECT_EQ(max_difference(read_targa(t),
                           rgb_row({{3, 2, 1}, {3, 2, 1}, {6, 5, 4}, {9, 8, 7}, {0, 0, 0}})),
            0);

  // A full map of 256 entries.
  TargaFixture full{.map_type = 1, .image_type = 1, .map_length = 256, .map_entry_bits = 24,
                    .width = 256, .height = 1, .pixel_bits = 8};
  Image ramp{256, 1, 3, {}};
  for (int i = 0; i < 256; ++i) {
    full.map += {static_cast<char>(i), static_cast<char>(i / 2), static_cast<char>(255 - i)};
    full.pixels += static_cast<char>(255 - i);
    ramp.pixels.insert(ramp.pixels.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>((255 - i) / 2),
                                           static_cast<uint8_t>(255 - i)});
  }
  EXPECT_EQ(max_difference(read_targa(full), ramp), 0);

  // A map in a true-colour file is read past and not used.
  TargaFixture rgb{.map_type = 1, .image_type = 2, .map_length = 2, .map_entry_bits = 24,
                   .width = 1, .height = 1};
  rgb.map = std::string(6, '\x55');
  rgb.pixels = "\x0a\x0b\x0c";
  EXPECT_EQ(max_difference(read_targa(rgb), rgb_row({{12, 11, 10}})), 0);
}

// An index past the file's colour map points at no colour: black.
TEST(TargaReader, IndexesPastTheMapAreBlack) {
  TargaFixture mapped{.map_type = 1, .image_type = 1, .map_length = 1, .map_entry_bits = 24,
                      .width = 2, .height = 1, .pixel_bits = 8, .descriptor = 0x00};
  mapped.map = "\x01\x02\x03";
  mapped.pixels = std::string("\x00\xc8", 2);
  EXPECT_EQ(read_targa(mapped).pixels, (std::vector<uint8_t>{3, 2, 1, 0, 0, 0}));
}
