// make_mag IN.ppm OUT.mag: a P6 picture of at most 256 colours (16 or fewer
// make a 16-colour file) as a MAG file, through the project's MAG encoder;
// the pictures of the reader benchmark.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/testcard.h"
#include "viewer/writers/mag_encoder.h"

// Numbers the distinct colours in order of first appearance, turns each pixel into its colour's
// number, and hands those indexes to the encoder row by row. The palette, colour count and size
// are all settled before the encoder is built from them.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_mag in.ppm out.mag\n");
    return 2;
  }
  const Image image = read_pnm(argv[1]);
  if (image.components != 3 || image.width == 0) {
    std::fprintf(stderr, "make_mag: %s is no P6 file\n", argv[1]);
    return 1;
  }
  MagEncoderSettings settings;
  std::map<uint32_t, uint8_t> colours;
  std::vector<uint8_t> indexes;
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    const uint32_t rgb = image.pixels[i] << 16 | image.pixels[i + 1] << 8 | image.pixels[i + 2];
    // The size is read before the insertion, so a new colour gets the next free index: the first
    // 0, the 256th 255. A 257th would wrap to 0, but the check below ends the run before that
    // index is used.
    auto [at, added] = colours.emplace(rgb, static_cast<uint8_t>(colours.size()));
    if (added && colours.size() > 256) {
      std::fprintf(stderr, "make_mag: %s has more than 256 colours\n", argv[1]);
      return 1;
    }
    if (added)
      for (int c = 0; c < 3; ++c) settings.palette[at->second][c] = image.pixels[i + c];
    indexes.push_back(at->second);
  }
  settings.colors = colours.size() <= 16 ? 16 : 256;
  settings.width = image.width;
  settings.height = image.height;
  const MagFailure failure{[](void*, const char* message) {
                             std::fprintf(stderr, "make_mag: %s\n", message);
                             std::exit(1);
                           },
                           nullptr};
  MagEncoder encoder(settings, failure);
  for (int y = 0; y < image.height; ++y)
    encoder.write_row(indexes.data() + static_cast<size_t>(y) * image.width);
  // Opened only after every row has gone through the encoder, so a picture refused before this
  // point leaves an existing output file untouched.
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "make_mag: cannot write %s\n", argv[2]);
    return 1;
  }
  StdioByteSink sink(out);
  encoder.finish(sink);
  return std::fclose(out) == 0 ? 0 : 1;
}
