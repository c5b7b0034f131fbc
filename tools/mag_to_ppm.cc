// mag_to_ppm: a MAG file's picture as a P6 (or with -i its colour indexes
// as a P5, with the palette on standard error as "i r g b" lines), through
// the project's MAG decoder: what the tests and benchmarks read pxv -M's
// files back with. A 200-line picture comes out with its stored rows, once.
//
//   mag_to_ppm [-i] in.mag out.pnm
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "readers/mag_decoder.h"

namespace {

[[noreturn]] void fail(void*, const char* message) {
  std::fprintf(stderr, "mag_to_ppm: %s\n", message);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const bool indexes_only = argc == 4 && std::strcmp(argv[1], "-i") == 0;
  if (argc != 3 + (indexes_only ? 1 : 0)) {
    std::fprintf(stderr, "usage: mag_to_ppm [-i] in.mag out.pnm\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[argc - 2], "rb");
  std::FILE* out = std::fopen(argv[argc - 1], "wb");
  if (in == nullptr || out == nullptr) {
    std::fprintf(stderr, "mag_to_ppm: cannot open the files\n");
    return 2;
  }
  StdioByteSource source(in);
  MagDecoder decoder(source, {fail, nullptr});
  decoder.open();
  const MagPicture& p = decoder.picture();
  std::fprintf(out, "%s\n%d %d\n255\n", indexes_only ? "P5" : "P6", p.width, p.height);
  if (indexes_only)
    for (int i = 0; i < p.colors; ++i)
      std::fprintf(stderr, "%d %d %d %d\n", i, p.palette[i][0], p.palette[i][1], p.palette[i][2]);
  std::vector<uint8_t> row(static_cast<size_t>(p.width)), rgb(3 * row.size());
  for (int32_t y = 0; y < p.height; ++y) {
    decoder.read_row(row.data());
    if (indexes_only) {
      std::fwrite(row.data(), 1, row.size(), out);
      continue;
    }
    for (size_t x = 0; x < row.size(); ++x)
      for (int c = 0; c < 3; ++c) rgb[3 * x + c] = p.palette[row[x]][c];
    std::fwrite(rgb.data(), 1, rgb.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
