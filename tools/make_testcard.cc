// make_testcard: writes the generated test card as a JPEG (or PPM/PGM),
// for the demo, the tests and the benchmarks.
//
//   make_testcard [-w W] [-h H] [-g] [-c] [-s 420|422|444] [-q Q] [-p] [-r N] [-o] OUT
//   -g gray, -c CMYK, -p progressive, -r a restart marker every N MCU rows,
//   -o optimised Huffman tables; OUT ending in .ppm/.pgm writes PNM.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/testcard.h"

int main(int argc, char** argv) {
  int width = 640, height = 400, components = 3;
  JpegOptions options;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "-w") width = value();
    else if (a == "-h") height = value();
    else if (a == "-g") components = 1;
    else if (a == "-c") components = 4;
    else if (a == "-q") options.quality = value();
    else if (a == "-p") options.progressive = true;
    else if (a == "-r") options.restart_rows = value();
    else if (a == "-o") options.optimize = true;
    else if (a == "-s") {
      int s = value();
      options.h_sampling = s == 444 ? 1 : 2;
      options.v_sampling = s == 420 ? 2 : 1;
    } else out = argv[i];
  }
  if (out == nullptr || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: make_testcard [-w W] [-h H] [-g] [-c] [-s 420|422|444] [-q Q] [-p] [-r N] [-o] OUT\n");
    return 2;
  }
  Image card = make_test_card(width, height, components);
  std::string name = out;
  bool pnm = name.size() > 4 && (name.ends_with(".ppm") || name.ends_with(".pgm"));
  bool ok = pnm ? write_pnm(name, card) : write_jpeg(name, card, options);
  if (!ok) {
    std::fprintf(stderr, "make_testcard: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
