#include "viewer/shared_palette.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/error_reporter.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_file.h"
#include "readers/file_palette.h"

namespace {

// For the failure hook, which takes no arguments: the one palette file a
// process reads, and the hook it stands in front of (a fuzz driver's).
const char* g_palette_program = "";
const char* g_palette_name = "";
void (*g_outer_fail_hook)() = nullptr;

[[noreturn]] void refuse(const std::string& why) {
  console_printf(stderr, "%s: -c %s: %s\n", g_palette_program, g_palette_name, why.c_str());
  std::exit(2);
}

// After the reader's own message, when the file is damaged.
[[noreturn]] void palette_file_damaged() {
  console_printf(stderr, "%s: -c %s: the palette file is damaged\n", g_palette_program, g_palette_name);
  if (g_outer_fail_hook != nullptr) g_outer_fail_hook();
  std::exit(2);
}

PaletteOfFile read_palette_of(std::FILE* file, ErrorReporter& errors) {
  LoneRead reading(errors, file);
  g_outer_fail_hook = ErrorReporter::fail_hook;
  ErrorReporter::fail_hook = palette_file_damaged;
  PaletteOfFile palette = read_file_palette(reading.ctx);
  ErrorReporter::fail_hook = g_outer_fail_hook;
  return palette;
}

// A 4-bit level v is stored as v*17 (0x00, 0x11, ... 0xFF) or, by many
// PC-9801 writers, as v*16 (0x00, 0x10, ... 0xF0): the board shows the
// upper nibble either way. The output holds v*17, as -M's own palettes do.
bool to_pc98_level(uint8_t& gun) {
  if (gun % 17 == 0) return true;
  if ((gun & 0x0F) != 0) return false;
  gun = static_cast<uint8_t>((gun >> 4) * 17);
  return true;
}

void take_pc98_levels(FilePalette& palette) {
  for (size_t i = 0; i < palette.size(); ++i) {
    std::array<uint8_t, 3> level = palette[i];
    if (to_pc98_level(level[0]) && to_pc98_level(level[1]) && to_pc98_level(level[2])) {
      palette[i] = level;
      continue;
    }
    char entry[96];
    std::snprintf(entry, sizeof entry, "entry %zu (#%02X%02X%02X)", i, palette[i][0], palette[i][1],
                  palette[i][2]);
    refuse(std::string(entry) +
           " is off the PC-9801's 4-bit levels (each gun 0x00, 0x11, ... 0xFF, or 0x00, 0x10, ... "
           "0xF0) that a 16-colour file needs; -q 17 to 256 takes it for a 256-colour file");
  }
}

}  // namespace

std::vector<std::array<uint8_t, 3>> load_shared_palette(const char* program, const char* name,
                                                         int colors, ErrorReporter& errors) {
  g_palette_program = program;
  g_palette_name = name;
  std::FILE* file = dos_open(name, "rb");
  if (file == nullptr) {
    console_printf(stderr, "%s: can't open palette file %s\n", program, name);
    std::exit(2);
  }
  PaletteOfFile palette = read_palette_of(file, errors);
  const bool unreadable = std::ferror(file) != 0;
  std::fclose(file);
  if (unreadable) refuse("the palette file cannot be read");
  if (palette.format == nullptr) refuse("a palette comes from a MAG, GIF or PNG file; this is none");
  if (palette.colors.empty())
    refuse(std::string("the ") + palette.format + " file holds no palette");
  if (palette.colors.size() > static_cast<size_t>(colors)) palette.colors.resize(colors);
  if (colors <= 16) take_pc98_levels(palette.colors);
  return std::move(palette.colors);
}
