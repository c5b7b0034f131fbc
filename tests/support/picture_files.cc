/*
 * Makes test pictures, turns them into the bytes of several formats and reads files back as
 * images. A picture from some_picture goes to gif_of or mag_of with its indexes, or through rgb()
 * to the functions that take an Image. GIF and Targa bytes come from the hand-made fixtures, MAG
 * from the viewer's own encoder, and PNG from ImageMagick. read_back picks the matching reader, so
 * that its result can be compared with the source pixels.
 */
#include "tests/support/picture_files.h"

#include <random>
#include <set>
#include <stdexcept>

#include "readers/mag_decoder.h"
#include "tests/support/gif_fixture.h"
#include "tests/support/mag_string_source.h"
#include "tests/support/targa_fixture.h"
#include "tests/support/test_support.h"
#include "viewer/writers/mag_encoder.h"

Image IndexedPicture::rgb() const {
  Image image{width, height, 3, {}};
  for (uint8_t i : indexes)
    image.pixels.insert(image.pixels.end(), palette[i].begin(), palette[i].end());
  return image;
}

IndexedPicture some_picture(int width, int height, int colors, bool pc98_levels) {
  IndexedPicture p{width, height, {}, {}};
  // The seed depends only on the colour count and the width, so equal arguments give the same
  // picture in every run.
  std::mt19937 random(static_cast<uint32_t>(colors * 7919 + width));
  std::set<std::array<uint8_t, 3>> taken;
  // Repeated colours are drawn again, so each palette entry is distinct and a colour leads back to
  // one index. Indexes are bytes, so colors must not exceed 256.
  while (static_cast<int>(p.palette.size()) < colors) {
    std::array<uint8_t, 3> c;
    // A level of 0 to 15 times 17 repeats its four bits in both halves of the byte: 5 becomes 0x55
    // and 15 becomes 0xFF, so keeping only the upper half loses nothing.
    for (uint8_t& v : c)
      v = static_cast<uint8_t>(pc98_levels ? random() % 16 * 17 : random() % 256);
    if (taken.insert(c).second) p.palette.push_back(c);
  }
  // Blocks seven wide and three high step through the colours and give the coders runs and
  // repeats; pixels where x * 3 + y is a multiple of 13 take a random colour to break them up.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int v = (x / 7 + y / 3) % colors;
      if ((x * 3 + y) % 13 == 0) v = static_cast<int>(random() % colors);
      p.indexes.push_back(static_cast<uint8_t>(v));
    }
  // Every colour at least once.
  for (int i = 0; i < colors && i < width * height; ++i)
    p.indexes[i * 7 % (width * height)] = static_cast<uint8_t>(i);
  return p;
}

std::string pnm_bytes(const Image& image, bool text) {
  const bool gray = image.components == 1;
  std::string out = std::string(gray ? (text ? "P2" : "P5") : (text ? "P3" : "P6")) + "\n" +
                    std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  if (!text) return out + std::string(image.pixels.begin(), image.pixels.end());
  // Twelve samples of at most four characters each keep a line to 48, within the 70 that plain PNM
  // allows.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    out += std::to_string(image.pixels[i]) + ((i + 1) % 12 == 0 ? "\n" : " ");
  return out;
}

std::string targa_of(const Image& image, bool bottom_up, bool run_length) {
  const bool gray = image.components == 1;
  TargaFixture t;
  // Adding 8 selects the run-length form of a type: 2 becomes 10 and 3 becomes 11.
  t.image_type = static_cast<uint8_t>((gray ? 3 : 2) + (run_length ? 8 : 0));
  t.width = static_cast<uint16_t>(image.width);
  t.height = static_cast<uint16_t>(image.height);
  t.pixel_bits = gray ? 8 : 24;
  t.descriptor = bottom_up ? 0x00 : 0x20;
  std::string plain;
  for (int r = 0; r < image.height; ++r) {
    // The rows are put in file order here, to match the descriptor: bottom-up with height 4, the
    // first row stored is y = 3.
    const int y = bottom_up ? image.height - 1 - r : r;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      if (gray)
        plain.push_back(static_cast<char>(p[0]));
      else
        plain += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
    }
  }
  t.pixels = run_length ? targa_packets(plain, gray ? 1 : 3) : plain;
  return targa_bytes(t);
}

std::string gif_of(const IndexedPicture& picture, bool interlaced) {
  GifFixture g;
  g.width = picture.width;
  g.height = picture.height;
  g.interlaced = interlaced;
  // A GIF map holds a power of two of entries, so five colours are padded with black to eight.
  size_t entries = 2;
  while (entries < picture.palette.size()) entries *= 2;
  g.global_map.assign(picture.palette.begin(), picture.palette.end());
  g.global_map.resize(entries, GifColor{0, 0, 0});
  // The minimum code size does not go below 2 in GIF, even for two colours; eight entries give 3.
  int bits = 2;
  while ((1u << bits) < entries) ++bits;
  g.lzw.code_size = bits;
  const std::vector<int> order = interlaced ? interlaced_order(picture.height) : std::vector<int>{};
  for (int r = 0; r < picture.height; ++r) {
    const int y = interlaced ? order[r] : r;
    for (int x = 0; x < picture.width; ++x)
      g.indexes.push_back(picture.indexes[static_cast<size_t>(y) * picture.width + x]);
  }
  return gif_bytes(g);
}

namespace {

class StringSink : public MagByteSink {
 public:
  bool write(const uint8_t* bytes, size_t count) override {
    out.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  std::string out;
};

// Throwing carries control straight out of the encoder or decoder that reports the failure;
// runtime_error keeps its own copy of the message.
[[noreturn]] void throw_failure(void*, const char* message) { throw std::runtime_error(message); }

}  // namespace

std::string mag_of(const IndexedPicture& picture, int colors, bool lines_200) {
  MagEncoderSettings s;
  s.colors = static_cast<int16_t>(colors);
  s.width = picture.width;
  s.height = picture.height;
  s.lines_200 = lines_200;
  for (size_t i = 0; i < picture.palette.size(); ++i)
    for (int c = 0; c < 3; ++c) s.palette[i][c] = picture.palette[i][c];
  MagEncoder encoder(s, {throw_failure, nullptr});
  // Rows go in from top to bottom, and finish comes after the last one. A failure leaves this
  // function as an exception, unlike in read_mag_file.
  for (int y = 0; y < picture.height; ++y)
    encoder.write_row(picture.indexes.data() + static_cast<size_t>(y) * picture.width);
  StringSink sink;
  encoder.finish(sink);
  return sink.out;
}

std::string q0_of(const Image& image) {
  return std::string(image.pixels.begin(), image.pixels.end());
}

std::string fal_header_of(int width, int height) {
  char text[96];
  // Padding keeps the header at 70 bytes for sizes of up to five digits.
  std::snprintf(text, sizeof text,
                "F_ALL(V1.00)\r\n%5d %5d     0     0\r\n   1.00   255   255   255   0\r\n", width,
                height);
  return text;
}

std::string ipr_header_of(int width, int height) {
  char text[48];
  // The fields touch, so only their width of five separates them; the whole is 22 bytes for sizes
  // of up to five digits.
  std::snprintf(text, sizeof text, "%5d%5d    0    0\r\n", width, height);
  return text;
}

// Goes by way of a PNM in a temporary directory; false when that cannot be written or convert ends
// with a nonzero status.
bool write_png_with_imagemagick(const std::string& path, const Image& image, bool interlaced) {
  TempDir dir;
  if (!write_pnm(dir.file("in.pnm"), image)) return false;
  return run_program({"/usr/bin/convert", dir.file("in.pnm"), "-interlace",
                      interlaced ? "PNG" : "None", path})
             .status == 0;
}

namespace {

Image read_mag_file(const std::string& path) {
  // The source keeps a reference to this string, so it has to outlive the decoder.
  const std::string bytes = read_file(path);
  StringSource source(bytes);
  MagDecoder decoder(source, {throw_failure, nullptr});
  try {
    decoder.open();
    const MagPicture& p = decoder.picture();
    Image image{p.width, p.height, 3, {}};
    std::vector<uint8_t> row(static_cast<size_t>(p.width));
    for (int y = 0; y < p.height; ++y) {
      decoder.read_row(row.data());
      for (uint8_t i : row) image.pixels.insert(image.pixels.end(), p.palette[i], p.palette[i] + 3);
    }
    return image;
  } catch (const std::runtime_error&) {
    // A failure in any row drops the rows already read, so the caller gets an empty image and not
    // a partial one.
    return Image{};
  }
}

}  // namespace

// The size is needed only for q0, whose data are bare samples, and gray matters only to Pillow,
// which takes every kind not named here.
Image read_back(const std::string& path, const std::string& kind, bool gray, int width,
                int height) {
  if (kind == "ppm") return read_pnm(path);
  if (kind == "mag") return read_mag_file(path);
  if (kind == "q0") return q0_image(read_file(path), width, height);
  return decode_with_pillow(path, gray);
}

// Compares whole pixels, so a gray image counts its levels; an image without pixels gives 0.
size_t color_count(const Image& image) {
  std::set<std::vector<uint8_t>> colors;
  for (size_t i = 0; i < image.pixels.size(); i += image.components)
    colors.insert(std::vector<uint8_t>(image.pixels.begin() + i,
                                       image.pixels.begin() + i + image.components));
  return colors.size();
}
