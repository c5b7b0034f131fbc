// The viewer's settings, written only while the command line is read; the
// run's context holds them (DecodeContext::settings), so a second run in the
// same process starts from the defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class OutputKind {
  FAL,       // -F, the default
  IPR,       // -i
  GIF,       // -G
  PPM,       // -P
  Targa,     // -T
  PNG,       // -N
  MAG,       // -M
  HPF,       // -H
  SPF,       // -S
  Shazou,    // -Z, the "写像" board
  Rikiwaza,  // -W, the "力技" page-flip display
  M386,      // -m, the 386M 256-colour display
  SixteenColour,  // -A, the "16色" display: the standard 16-colour screen
};

// Display kinds draw on the screen and take no output file.
bool is_display_kind(OutputKind kind);

// The header file a file kind writes beside its data (".fal", ".ipr"), or
// null. A file kind without one writes one file, which "-" may name as
// standard output; a kind with one needs a real name to put it beside.
const char* header_extension(OutputKind kind);
bool writes_one_file(OutputKind kind);

struct ViewerSettings {
  OutputKind output_kind = OutputKind::FAL;
  int16_t fast_path = 1;     // 1: the fast decoding path; -K sets it to 0
  int16_t start_column = 0;  // -x N
  bool no_key_wait = false;  // -n
  bool no_page_flip = false; // -p
  bool fit_to_screen = false; // -f: fitted inside 640x400, upright
  std::string output_name;   // the second operand of a file kind
  // -c FILE: the palette MAG output maps to, read from the file before the
  // run (R, G, B, in the file's order); empty: a palette fitted to the picture.
  std::string palette_file;
  std::vector<std::array<uint8_t, 3>> shared_palette;
  // Off when the picture goes to standard output (common/progress_stream.h).
  bool progress_shown = true;
};
