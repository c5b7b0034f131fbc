// make_fuzz_seeds WORK OUT: the seed corpora of the fuzz targets, one
// directory per target under OUT. WORK holds what make_seeds.sh made with
// the project's tools: small JPEGs of every kind (*.jpg) and pxv's outputs
// of them (*.gif, *.ppm, *.pgm, *.tga, *.q0 with *.fal, *.rgb with *.ipr).
// Beside those go hand-made files of the tests' fixture builders, for the
// shapes pxv never writes (interlaced and 12-bit GIFs, run-length and
// bottom-up Targa files, text PPM), each framed as its target reads it,
// and MAG files of the MAG encoder and the fixture. PNG files of every
// colour type (*.png) come from ImageMagick.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/exif_fixture.h"
#include "tests/support/gif_fixture.h"
#include "tests/support/mag_fixture.h"
#include "tests/support/targa_fixture.h"
#include "tools/testcard.h"
#include "viewer/writers/mag_encoder.h"

namespace fs = std::filesystem;

namespace {

fs::path out_root;
int seed_number = 0;

void seed(const std::string& target, const std::string& bytes) {
  const fs::path dir = out_root / target;
  fs::create_directories(dir);
  write_file((dir / ("seed-" + std::to_string(seed_number++))).string(), bytes);
}

std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

std::vector<fs::path> files_with(const fs::path& work, const std::string& ext) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(work))
    if (entry.path().extension() == ext) found.push_back(entry.path());
  return found;
}

// The options bytes of the pxv targets (decode_driver.h), one per JPEG in
// turn: none, -K, -q 16, -q 5 -D, -g, -b, -K -q 256 -d, -x 8, -f, -f -q 16.
const std::string pxv_options[] = {
    std::string(1, '\0'), "\x01", "\x40\x10\x00", std::string("\x48\x05\x00", 3),
    "\x02", "\x04", std::string("\x61\x00\x01", 3), std::string("\x80\x08\x00", 3),
    "\x10", "\x50\x10\x00",
};

const char* const pxv_targets[] = {"pxv_fal_fuzzer", "pxv_ipr_fuzzer", "pxv_gif_fuzzer",
                                   "pxv_ppm_fuzzer", "pxv_targa_fuzzer", "pxv_png_fuzzer",
                                   "pxv_mag_fuzzer", "pxv_display_fuzzer",
                                   "pxv_sixteen_colour_fuzzer"};

// A picture for pxv: with no options, and with the next of pxv_options.
void pxv_seed(const std::string& bytes) {
  const std::string& options = pxv_options[seed_number % std::size(pxv_options)];
  for (const char* target : pxv_targets) {
    seed(target, std::string(1, '\0') + bytes);
    seed(target, options + bytes);
  }
}

// A picture file of a reader: its own target's seed, and pxv's, which
// reads it with the same reader.
void reader_seed(const char* target, const std::string& bytes) {
  seed(target, bytes);
  pxv_seed(bytes);
  // The formats that carry a palette seed pxv -c's palette reader too.
  const std::string name = target;
  if (name == "gif_reader_fuzzer" || name == "png_reader_fuzzer" || name == "mag_reader_fuzzer")
    seed("file_palette_fuzzer", bytes);
}

void jpeg_seeds(const fs::path& work) {
  for (const fs::path& jpeg : files_with(work, ".jpg")) pxv_seed(read_file(jpeg.string()));
}

std::vector<GifColor> ramp(int entries) {
  std::vector<GifColor> map;
  for (int i = 0; i < entries; ++i)
    map.push_back({static_cast<uint8_t>(i * 255 / (entries - 1)), static_cast<uint8_t>(i * 37),
                   static_cast<uint8_t>(255 - i * 255 / (entries - 1))});
  return map;
}

GifFixture small_gif(int colors, int code_size) {
  GifFixture gif;
  gif.width = 13;
  gif.height = 11;
  gif.global_map = ramp(colors);
  gif.lzw.code_size = code_size;
  for (int y = 0; y < gif.height; ++y)
    for (int x = 0; x < gif.width; ++x) gif.indexes.push_back((x * 3 + y * 5) % colors);
  return gif;
}

void gif_seeds(const fs::path& work) {
  for (const fs::path& gif : files_with(work, ".gif")) reader_seed("gif_reader_fuzzer", read_file(gif));
  for (int code_size : {2, 4, 8, 11}) {
    GifFixture gif = small_gif(code_size > 8 ? 256 : 1 << code_size, code_size);
    reader_seed("gif_reader_fuzzer", gif_bytes(gif));
    gif.interlaced = true;
    gif.indexes.clear();
    for (int row : interlaced_order(gif.height))
      for (int x = 0; x < gif.width; ++x) gif.indexes.push_back((x * 3 + row * 5) % 4);
    reader_seed("gif_reader_fuzzer", gif_bytes(gif));
  }
  GifFixture odd = small_gif(16, 4);
  odd.version = "87a";
  odd.aspect = 17;
  odd.before_image = gif_extension(0xF9, std::string("\x04\x00\x00\x00", 4)) + "x";
  odd.local_map = ramp(4);
  odd.lzw.clear_every = 7;
  odd.block_length = 3;
  odd.after_image = ",;";
  reader_seed("gif_reader_fuzzer", gif_bytes(odd));
  GifFixture full = small_gif(256, 8);
  full.width = 80;
  full.height = 70;
  full.indexes.clear();
  for (int i = 0; i < full.width * full.height; ++i) full.indexes.push_back(i * 7919 % 256);
  full.lzw.clear_when_full = false;
  full.lzw.end_code = false;
  reader_seed("gif_reader_fuzzer", gif_bytes(full));
}

void ppm_seeds(const fs::path& work) {
  for (const char* ext : {".ppm", ".pgm"})
    for (const fs::path& pnm : files_with(work, ext)) reader_seed("ppm_reader_fuzzer", read_file(pnm));
  reader_seed("ppm_reader_fuzzer", "P2\n# gray\n3 2\n15\n0 7 8\n15 3 # end\n1\n");
  reader_seed("ppm_reader_fuzzer", "P3 2 2 255 255 0 0 0 255 0 0 0 255 9 9 9\n");
  reader_seed("ppm_reader_fuzzer", "P3\n2 1\n65535\n65535 0 1 300 40000 2\n");
  reader_seed("ppm_reader_fuzzer", "P6 2 2 1023\n" + std::string(24, '\x81'));
  reader_seed("ppm_reader_fuzzer", "P5 3 1 40\n\x01\x28\x30");
  reader_seed("ppm_reader_fuzzer", "P6\n4 1\n15\n\x0f\x00\x10\x07\x08\x0f\xff\x00\x01\x02\x03\x04");
}

void targa_seeds(const fs::path& work) {
  for (const fs::path& tga : files_with(work, ".tga")) reader_seed("targa_reader_fuzzer", read_file(tga));
  std::string bgr;
  for (int i = 0; i < 12 * 7; ++i) bgr += {static_cast<char>(i / 9), static_cast<char>(i % 5 * 50), '\x40'};
  std::string gray, mapped, rgb16, bgra;
  for (int i = 0; i < 12 * 7; ++i) {
    gray += static_cast<char>(i / 3 * 9);
    mapped += static_cast<char>(i / 10);
    rgb16 += le16(i * 389 & 0x7FFF);
    bgra += bgr.substr(i * 3, 3) + "\xff";
  }
  std::string map;
  for (int i = 0; i < 9; ++i) map += {static_cast<char>(i * 30), static_cast<char>(200 - i * 20), '\x11'};
  const TargaFixture kinds[] = {
      {.image_type = 2, .width = 12, .height = 7, .pixels = bgr},
      {.image_type = 10, .width = 12, .height = 7, .descriptor = 0x00,
       .pixels = targa_packets(bgr, 3)},
      {.image_type = 3, .width = 12, .height = 7, .pixel_bits = 8, .descriptor = 0x00,
       .pixels = gray},
      {.image_type = 11, .width = 12, .height = 7, .pixel_bits = 8,
       .pixels = targa_packets(gray, 1)},
      {.id = "made by hand", .map_type = 1, .image_type = 1, .map_length = 9,
       .map_entry_bits = 24, .width = 12, .height = 7, .pixel_bits = 8, .map = map,
       .pixels = mapped},
      {.map_type = 1, .image_type = 9, .map_length = 9, .map_entry_bits = 24, .width = 12,
       .height = 7, .pixel_bits = 8, .descriptor = 0x00, .map = map,
       .pixels = targa_packets(mapped, 1)},
      {.image_type = 2, .width = 12, .height = 7, .pixel_bits = 16, .pixels = rgb16},
      {.image_type = 10, .width = 12, .height = 7, .pixel_bits = 15, .descriptor = 0x00,
       .pixels = targa_packets(rgb16, 2)},
      {.image_type = 10, .width = 12, .height = 7, .pixel_bits = 32,
       .pixels = targa_packets(bgra, 4)},
  };
  for (const TargaFixture& t : kinds) reader_seed("targa_reader_fuzzer", targa_bytes(t));
}

// The framing of q0_reader_fuzzer.cc and q0_header_fuzzer.cc.
void q0_seed(const std::string& fal, const std::string& ipr, const std::string& data) {
  const uint8_t flags = (fal.empty() ? 0 : 1) | (ipr.empty() ? 0 : 2);
  const std::string& text = fal.empty() ? ipr : fal;
  for (const char* target : {"fal_reader_fuzzer", "ipr_reader_fuzzer"})
    seed(target, std::string(1, static_cast<char>(flags)) + le16(static_cast<int>(text.size())) +
                     text + data);
  if (!fal.empty()) {
    seed("q0_header_fuzzer", std::string(1, '\0') + fal);
    seed("q0_header_fuzzer", std::string(1, '\1') + fal);
  }
  if (!ipr.empty()) {
    seed("q0_header_fuzzer", std::string(1, '\2') + ipr);
    seed("q0_header_fuzzer", std::string(1, '\3') + ipr);
  }
}

void q0_seeds(const fs::path& work) {
  for (const fs::path& data : files_with(work, ".q0")) {
    fs::path header = data;
    q0_seed(read_file(header.replace_extension(".fal").string()), "", read_file(data.string()));
  }
  for (const fs::path& data : files_with(work, ".rgb")) {
    fs::path header = data;
    q0_seed("", read_file(header.replace_extension(".ipr").string()), read_file(data.string()));
  }
  // No header: -X and -Y for the FAL reader, 640 x 400 for both.
  for (const char* target : {"fal_reader_fuzzer", "ipr_reader_fuzzer"}) {
    seed(target, "\x04" + le16(20) + le16(10) + le16(0) + std::string(20 * 10 * 3, '\x42'));
    seed(target, std::string(3, '\0') + std::string(600, '\x80'));
  }
}

// MAG files of the encoder (a slice of the test card through a crude
// palette), and hand-made ones with the streams in other orders.
// The MAG files seed the decoder's target and pxc's reader alike.
void mag_seed(const std::string& bytes) {
  seed("mag_decoder_fuzzer", bytes);
  reader_seed("mag_reader_fuzzer", bytes);
}

void png_seeds(const fs::path& work) {
  for (const fs::path& png : files_with(work, ".png")) reader_seed("png_reader_fuzzer", read_file(png));
}

void mag_seeds() {
  struct Sink : MagByteSink {
    bool write(const uint8_t* bytes, size_t count) override {
      out.append(reinterpret_cast<const char*>(bytes), count);
      return true;
    }
    std::string out;
  };
  const MagFailure abort_on_fail{[](void*, const char*) { std::abort(); }, nullptr};
  const Image card = make_test_card(72, 40);
  struct Kind {
    int colors, x0, width, height;
    bool lines_200;
  } kinds[] = {{16, 0, 72, 40, false}, {16, 5, 61, 23, true}, {256, 3, 50, 40, false}, {256, 0, 1, 1, false}};
  for (const Kind& k : kinds) {
    MagEncoderSettings s;
    s.colors = static_cast<int16_t>(k.colors);
    s.x0 = static_cast<uint16_t>(k.x0);
    s.width = k.width;
    s.height = k.height;
    s.lines_200 = k.lines_200;
    s.comment = "seed";
    for (int i = 0; i < k.colors; ++i)
      for (int c = 0; c < 3; ++c) s.palette[i][c] = static_cast<uint8_t>((i >> c) & 1 ? 255 : i);
    MagEncoder encoder(s, abort_on_fail);
    std::vector<uint8_t> row(static_cast<size_t>(k.width));
    for (int y = 0; y < k.height; ++y) {
      for (int x = 0; x < k.width; ++x) {
        const uint8_t* p = card.at(x, y);
        row[x] = static_cast<uint8_t>(k.colors == 16 ? (p[0] >> 7) | (p[1] >> 7) << 1 | (p[2] >> 7) << 2 | (p[0] >> 6 & 1) << 3
                                                     : (p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6);
      }
      encoder.write_row(row.data());
    }
    Sink sink;
    encoder.finish(sink);
    mag_seed(sink.out);
  }

  const int units = 3, height = 20;
  std::vector<uint8_t> actions;
  for (int i = 0; i < units * height; ++i) {
    const int y = i / units, word = i % units * 2;
    int high = (i * 7) % 16, low = (i * 3) % 5;
    if (word < mag_copy_dx[high] || y < mag_copy_dy[high]) high = 0;
    if (word + 1 < mag_copy_dx[low] || y < mag_copy_dy[low]) low = 0;
    actions.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  const MagPlan plan = plan_mag(units, height, actions, 1);
  MagFixture mag;
  mag.x1 = units * 8 - 1;
  mag.y1 = height - 1;
  mag.flag_a = plan.flag_a;
  mag.flag_b = plan.flag_b;
  mag.pixels = plan.pixels;
  mag_seed(mag_bytes(mag));
  const int64_t start = 32 + 48;
  mag.pixel_offset = start;
  mag.flag_b_offset = start + static_cast<int64_t>(plan.pixels.size());
  mag.flag_a_offset = mag.flag_b_offset + static_cast<int64_t>(plan.flag_b.size()) + 1;
  mag_seed(mag_bytes(mag));
}

// The fit stage's: sizes (picture_fit_fuzzer.cc) before an EXIF block.
void fit_seeds() {
  const struct {
    int width, height, fitted_width, fitted_height, shape;
  } sizes[] = {{90, 60, 40, 27, 1}, {96, 17, 30, 3, 0x9E}, {40, 96, 40, 80, 0x82},
               {7, 5, 7, 5, 3}, {64, 64, 1, 1, 0xC0}};
  int orientation = 1;
  for (const auto& s : sizes) {
    const std::string head = le16(s.width - 1) + le16(s.height - 1) + le16(s.fitted_width - 1) +
                             le16(s.fitted_height - 1) + std::string(1, static_cast<char>(s.shape));
    seed("picture_fit_fuzzer", head + exif_with_orientation(orientation, orientation % 2 ? 'I' : 'M'));
    orientation = orientation % 8 + 1;
    seed("picture_fit_fuzzer", head + exif_block('M', {exif_make_abc}, {{exif_orientation_tag, 3, 1, 6}}));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds WORK OUT\n");
    return 2;
  }
  const fs::path work = argv[1];
  out_root = argv[2];
  jpeg_seeds(work);
  gif_seeds(work);
  ppm_seeds(work);
  targa_seeds(work);
  q0_seeds(work);
  png_seeds(work);
  mag_seeds();
  fit_seeds();
  return 0;
}
