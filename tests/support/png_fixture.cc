/*
 * Builds PNG test cases from samples held in memory: each recipe pairs a coder's command with the
 * formula for the pixels its file must show. make_png_cases draws the samples, pipes them as a PAM
 * to the command, checks the header of the PNG that comes out, and computes the expected pixels
 * from the same samples, not from the PNG. A coder that fails or writes another kind of file
 * leaves a text in the case's error, and the loop goes on.
 */
#include "tests/support/png_fixture.h"

#include <array>
#include <functional>

#include "tests/support/test_support.h"

namespace {

// 37 also leaves the last byte of a row partly filled below 8 bits a sample: 37 bits are 4 bytes
// and 5 bits, 74 are 9 and 2, 148 are 18 and 4.
constexpr int kWidth = 37, kHeight = 23;  // partial MCUs both ways, all Adam7 passes

// The samples of a source picture, channels of values up to max.
struct Samples {
  int channels = 1;  // 1 gray (or palette indexes), 2 gray+alpha, 3 RGB, 4 RGBA
  uint32_t max = 255;
  std::vector<uint32_t> values;  // interleaved, rows top first
  uint32_t at(int x, int y, int c) const { return values[(y * kWidth + x) * channels + c]; }
};

// Levels spread over 0..max with neighbours that differ; column 0 holds 0
// and max, alpha is 0 in row 0 and max in row 1.
Samples make_samples(int channels, uint32_t max) {
  Samples s{channels, max, {}};
  const bool has_alpha = channels == 2 || channels == 4;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < channels; ++c) {
        // max + 1 is a power of two in every recipe and the multiplier is odd, so two sums that
        // differ modulo max + 1 give different levels. With max 255, x = 1 in row 0 gives 7 *
        // 2654435761 % 256 = 215; with max 1 the picture is a checkerboard.
        uint64_t v = uint64_t{static_cast<uint32_t>(x * 7 + y * 13 + c * 29)} * 2654435761u % (max + 1);
        const bool alpha = has_alpha && c == channels - 1;
        if (alpha && y <= 1) v = y == 0 ? 0 : max;
        // Makes every colour channel of pixel (0, 0) zero, the value the tRNS recipes then use as
        // their key.
        if (!alpha && x == 0) v = y % 2 ? max : 0;
        s.values.push_back(static_cast<uint32_t>(v));
      }
  return s;
}

std::string pam_of(const Samples& s) {
  static const char* const tuple[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
  std::string out = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
                    "\nDEPTH " + std::to_string(s.channels) + "\nMAXVAL " + std::to_string(s.max) +
                    "\nTUPLTYPE " + tuple[s.channels] + "\nENDHDR\n";
  for (uint32_t v : s.values) {
    // PAM samples take two bytes, high byte first, once MAXVAL is over 255.
    if (s.max > 255) out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  }
  return out;
}

// Halves cannot arise in either: max^2 is odd, and so is max.
uint8_t eight_bits(uint64_t v, uint64_t max) {
  // Rounds to nearest in integers by adding half the divisor first: v = 1000 of 65535 is 3.89 and
  // gives (510000 + 65535) / 131070 = 4.
  return static_cast<uint8_t>((510 * v + max) / (2 * max));
}
// At 16 bits 510 * max^2 is about 2.2e12, hence the 64-bit arguments. Alpha 0 gives 255 whatever c
// is, alpha max the same as eight_bits; black at alpha 128 of 255 gives 127.
uint8_t over_white(uint64_t c, uint64_t a, uint64_t max) {
  const uint64_t m2 = max * max;
  return static_cast<uint8_t>((510 * (c * a + max * (max - a)) + m2) / (2 * m2));
}

std::string csv(const std::vector<int>& values) {
  std::string out;
  for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

using Pixel = std::array<uint8_t, 3>;

struct Recipe {
  const char* what;
  int channels;
  uint32_t max;
  std::function<std::string(const Samples&)> command;  // src.pam to x.png, in the case's folder
  int bit_depth, color_type, interlace;
  bool trns;
  std::function<Pixel(const Samples&, int, int)> pixel;
};

std::vector<Recipe> recipes() {
  // 256 colours, and alphas for the first 40 of them.
  static std::vector<int> palette, palette_alpha;
  // Filled once, since a second call would append. Both are static because the lambdas of indexed
  // read them after recipes has returned.
  if (palette.empty()) {
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {i, (i * 97) % 256, 255 - i});
    for (int i = 0; i < 40; ++i) palette_alpha.push_back((i * 53) % 256);
  }
  const std::string pillow = "/usr/bin/python3 " MAKE_PNG " src.pam x.png ";
  auto gray = [](const Samples& s, int x, int y) {
    const uint8_t v = eight_bits(s.at(x, y, 0), s.max);
    return Pixel{v, v, v};
  };
  auto rgb = [](const Samples& s, int x, int y) {
    return Pixel{eight_bits(s.at(x, y, 0), s.max), eight_bits(s.at(x, y, 1), s.max),
                 eight_bits(s.at(x, y, 2), s.max)};
  };
  auto gray_alpha = [](const Samples& s, int x, int y) {
    const uint8_t v = over_white(s.at(x, y, 0), s.at(x, y, 1), s.max);
    return Pixel{v, v, v};
  };
  auto rgb_alpha = [](const Samples& s, int x, int y) {
    Pixel p;
    for (int c = 0; c < 3; ++c) p[c] = over_white(s.at(x, y, c), s.at(x, y, 3), s.max);
    return p;
  };
  // tRNS names the colour of the first pixel: white wherever it is.
  auto keyed = [](std::function<Pixel(const Samples&, int, int)> plain) {
    return [plain](const Samples& s, int x, int y) {
      bool key = true;
      // Compared at full depth, before rounding: with key 0, a 16-bit sample of 100 also rounds to
      // 0 but is not the key, so it stays 0 instead of turning white.
      for (int c = 0; c < s.channels; ++c) key = key && s.at(x, y, c) == s.at(0, 0, c);
      return key ? Pixel{255, 255, 255} : plain(s, x, y);
    };
  };
  auto key_of = [](const Samples& s) {
    std::vector<int> key;
    for (int c = 0; c < s.channels; ++c) key.push_back(static_cast<int>(s.at(0, 0, c)));
    return csv(key);
  };
  auto indexed = [](bool alpha) {
    return [alpha](const Samples& s, int x, int y) {
      const uint32_t i = s.at(x, y, 0);
      // Indexes from 40 on have no alpha of their own and are opaque. Index 1 has alpha 53, so its
      // red, 1, comes out as (1 * 53 + 255 * 202) / 255 = 202.
      const uint32_t a = alpha && i < palette_alpha.size() ? palette_alpha[i] : 255;
      Pixel p;
      for (int c = 0; c < 3; ++c) p[c] = over_white(palette[3 * i + c], a, 255);
      return p;
    };
  };
  // The output name belongs to options, because a prefix such as PNG48: goes with it to choose the
  // kind of PNG.
  auto magick = [](const std::string& options) {
    return [options](const Samples&) { return "convert pam:src.pam " + options; };
  };
  auto with_pillow = [pillow](const std::string& options) {
    return [pillow, options](const Samples&) { return pillow + options; };
  };
  auto pillow_keyed = [pillow, key_of](const std::string& mode) {
    return [pillow, key_of, mode](const Samples& s) { return pillow + mode + " transparency=" + key_of(s); };
  };
  const std::string pal = " palette=" + csv(palette);
  // The quotes around I;16 keep the shell from ending the command at the semicolon. An entry's
  // channels must match what its pixel function reads: 2 for gray_alpha, 4 for rgb_alpha.
  return {
      {"gray 1 bit", 1, 1, with_pillow("1"), 1, 0, 0, false, gray},
      {"gray 2 bits", 1, 3, magick("-define png:bit-depth=2 -define png:color-type=0 x.png"), 2, 0,
       0, false, gray},
      {"gray 4 bits", 1, 15, magick("-define png:bit-depth=4 -define png:color-type=0 x.png"), 4, 0,
       0, false, gray},
      {"gray 8 bits", 1, 255, with_pillow("L"), 8, 0, 0, false, gray},
      {"gray 16 bits", 1, 65535, with_pillow("'I;16'"), 16, 0, 0, false, gray},
      {"gray 8 bits, tRNS", 1, 255, pillow_keyed("L"), 8, 0, 0, true, keyed(gray)},
      {"gray 16 bits, tRNS", 1, 65535, pillow_keyed("I"), 16, 0, 0, true, keyed(gray)},
      {"gray and alpha, 8 bits", 2, 255, with_pillow("LA"), 8, 4, 0, false, gray_alpha},
      {"gray and alpha, 16 bits", 2, 65535,
       magick("-define png:bit-depth=16 -define png:color-type=4 x.png"), 16, 4, 0, false,
       gray_alpha},
      {"RGB 8 bits", 3, 255, with_pillow("RGB"), 8, 2, 0, false, rgb},
      {"RGB 8 bits, tRNS", 3, 255, pillow_keyed("RGB"), 8, 2, 0, true, keyed(rgb)},
      {"RGB 16 bits", 3, 65535, magick("PNG48:x.png"), 16, 2, 0, false, rgb},
      {"RGBA 8 bits", 4, 255, with_pillow("RGBA"), 8, 6, 0, false, rgb_alpha},
      {"RGBA 16 bits", 4, 65535, magick("PNG64:x.png"), 16, 6, 0, false, rgb_alpha},
      {"palette 1 bit", 1, 1, with_pillow("P bits=1" + pal), 1, 3, 0, false, indexed(false)},
      {"palette 2 bits", 1, 3, with_pillow("P bits=2" + pal), 2, 3, 0, false, indexed(false)},
      {"palette 4 bits", 1, 15, with_pillow("P bits=4" + pal), 4, 3, 0, false, indexed(false)},
      {"palette 8 bits", 1, 255, with_pillow("P" + pal), 8, 3, 0, false, indexed(false)},
      {"palette 8 bits, tRNS", 1, 255, with_pillow("P" + pal + " transparency=" + csv(palette_alpha)),
       8, 3, 0, true, indexed(true)},
      {"interlaced gray 4 bits", 1, 15,
       magick("-interlace PNG -define png:bit-depth=4 -define png:color-type=0 x.png"), 4, 0, 1,
       false, gray},
      {"interlaced RGB 8 bits", 3, 255, magick("-interlace PNG PNG24:x.png"), 8, 2, 1, false, rgb},
      {"interlaced RGBA 16 bits", 4, 65535, magick("-interlace PNG PNG64:x.png"), 16, 6, 1, false,
       rgb_alpha},
  };
}

}  // namespace

std::vector<PngCase> make_png_cases(const std::string& dir) {
  std::vector<PngCase> cases;
  int n = 0;
  for (const Recipe& r : recipes()) {
    PngCase c;
    c.what = r.what;
    const std::string folder = dir + "/png" + std::to_string(n++);
    const Samples samples = make_samples(r.channels, r.max);
    c.path = folder + "/x.png";
    // The shell first stores the PAM from its input; && stops at the first step that fails, and
    // that step's status is the one tested below.
    const RunResult made = run_program(
        {"/bin/sh", "-c", "mkdir -p " + folder + " && cd " + folder + " && cat > src.pam && " + r.command(samples)},
        pam_of(samples));
    const std::string png = read_file(c.path);
    // 8 bytes of signature and 8 of chunk length and type precede IHDR's data: width at 16, height
    // at 20, depth at 24, colour type at 25, interlace at 28. The chunk ends at 33, so the size is
    // tested before the indexing.
    if (made.status != 0) {
      c.error = "the coder failed: " + made.err;
    } else if (png.size() < 33 || static_cast<uint8_t>(png[24]) != r.bit_depth ||
               static_cast<uint8_t>(png[25]) != r.color_type ||
               static_cast<uint8_t>(png[28]) != r.interlace ||
               (png.find("tRNS") != std::string::npos) != r.trns) {
      c.error = "the coder wrote another kind of PNG than asked";
    }
    const bool is_gray = r.color_type == 0 || r.color_type == 4;
    c.pixels = Image{kWidth, kHeight, is_gray ? 1 : 3, {}};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Pixel p = r.pixel(samples, x, y);
        c.pixels.pixels.insert(c.pixels.pixels.end(), p.begin(), p.begin() + c.pixels.components);
      }
    cases.push_back(std::move(c));
  }
  return cases;
}
