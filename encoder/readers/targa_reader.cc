// The Targa reader, an input module of pxc. open_input checks the 18-byte
// header, skips the identification field, reads the colour map and picks a
// pixel reader (plain or run-length) and a row form (by image type and pixel
// size). Top-down files are then read row by row; a bottom-up file, the
// format's default, is read whole into an ImageBuffer on the first row
// request and served from its last stored row up.
#include "encoder/readers/targa_reader.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "encoder/core/image_buffer.h"
#include "encoder/core/input_progress.h"

namespace {

void open_input(EncodeContext& ctx);
void close_input(EncodeContext& ctx);
InputModule& make_record(EncodeContext& ctx);

}  // namespace

void install_targa_reader(EncodeContext& ctx) {
  InputModule& reader = make_record(ctx);
  reader.open_input = open_input;
  reader.close_input = close_input;
}

namespace {

using RowForm = void (*)(EncodeContext& ctx, RowBuffers rows);

struct TargaReader : InputModule {
  uint8_t pixel[4];  // the last pixel read
  int16_t pixel_bytes;
  void (*read_pixel)(EncodeContext& ctx, TargaReader& s);
  int16_t repeat_left;   // run-length state; packets run across rows
  int16_t literal_left;

  // Red, green and blue rows. An index is one byte, so 256 entries hold
  // every index a file can give; those past the file's map are black.
  uint8_t color_map[3][256];

  RowForm row_form;
  int16_t components;
  ImageBuffer image;  // bottom-up files: components rows per stored row
  int32_t current_row;
};

InputModule& make_record(EncodeContext& ctx) { return make_module_record<TargaReader>(ctx); }

// 5-bit channels of 16-bit pixels to 8 bits: floor(i * 255 / 31).
constexpr std::array<uint8_t, 32> kFiveToEight = [] {
  std::array<uint8_t, 32> table{};
  for (int i = 0; i < 32; ++i) table[i] = static_cast<uint8_t>(i * 255 / 31);
  return table;
}();

// --- Bytes and pixels ---------------------------------------------------------

uint8_t read_byte(EncodeContext& ctx) {
  const int c = std::getc(ctx.input);
  if (c == EOF) ctx.reporter->fail("Premature EOF in Targa file");
  return static_cast<uint8_t>(c);
}

// End of file is not tested: a byte past it reads as 255.
void read_plain_pixel(EncodeContext& ctx, TargaReader& s) {
  for (int i = 0; i < s.pixel_bytes; ++i)
    s.pixel[i] = static_cast<uint8_t>(getc_unlocked(ctx.input));
}

void read_rle_pixel(EncodeContext& ctx, TargaReader& s) {
  if (s.repeat_left > 0) {
    --s.repeat_left;
    return;
  }
  if (--s.literal_left < 0) {
    const uint8_t header = read_byte(ctx);
    if (header & 0x80) {
      s.repeat_left = header & 0x7F;
      s.literal_left = 0;
    } else {
      s.literal_left = header & 0x7F;
    }
  }
  read_plain_pixel(ctx, s);
}

// --- Row forms ----------------------------------------------------------------

void mapped_row(EncodeContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  for (int32_t x = 0; x < ctx.width; ++x) {
    s.read_pixel(ctx, s);
    const uint8_t index = s.pixel[0];
    rows[0][x] = s.color_map[0][index];
    rows[1][x] = s.color_map[1][index];
    rows[2][x] = s.color_map[2][index];
  }
}

// Five bits each of red, green and blue from the high end; bit 15 is the
// attribute bit and is ignored.
void rgb16_row(EncodeContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  for (int32_t x = 0; x < ctx.width; ++x) {
    s.read_pixel(ctx, s);
    const unsigned v = s.pixel[0] | (s.pixel[1] << 8);
    rows[0][x] = kFiveToEight[(v >> 10) & 31];
    rows[1][x] = kFiveToEight[(v >> 5) & 31];
    rows[2][x] = kFiveToEight[v & 31];
  }
}

// 24 and 32 bits: blue, green, red, and in 32 bits an attribute byte.
void bgr_row(EncodeContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  for (int32_t x = 0; x < ctx.width; ++x) {
    s.read_pixel(ctx, s);
    rows[0][x] = s.pixel[2];
    rows[1][x] = s.pixel[1];
    rows[2][x] = s.pixel[0];
  }
}

void gray_row(EncodeContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  for (int32_t x = 0; x < ctx.width; ++x) {
    s.read_pixel(ctx, s);
    rows[0][x] = s.pixel[0];
  }
}

// The row form for an image type (run-length bit taken off), or none.
RowForm row_form_for(int type, int pixel_bytes, int map_type) {
  switch (type) {
    case 1: return pixel_bytes == 1 && map_type == 1 ? mapped_row : nullptr;
    case 2:
      if (pixel_bytes == 2) return rgb16_row;
      return pixel_bytes >= 3 ? bgr_row : nullptr;
    case 3: return pixel_bytes == 1 ? gray_row : nullptr;
    default: return nullptr;
  }
}

// --- Operations ---------------------------------------------------------------

void preload(EncodeContext& ctx, RowBuffers rows);

[[noreturn]] void unsupported(EncodeContext& ctx) {
  ctx.reporter->fail("Invalid or unsupported Targa file");
}

void open_input(EncodeContext& ctx) {
  TargaReader& s = module_record<TargaReader>(ctx);
  uint8_t header[18];
  if (std::fread(header, 1, sizeof header, ctx.input) != sizeof header)
    ctx.reporter->fail("Unexpected end of file");
  const int id_length = header[0];
  const int map_type = header[1];
  int type = header[2];
  const int first_index = header[3] | (header[4] << 8);
  const int map_length = header[5] | (header[6] << 8);
  const int map_entry_bits = header[7];
  const int32_t width = header[12] | (header[13] << 8);
  const int32_t height = header[14] | (header[15] << 8);
  int pixel_bits = header[16];
  const uint8_t descriptor = header[17];

  if (pixel_bits == 15) pixel_bits = 16;
  s.pixel_bytes = static_cast<int16_t>(pixel_bits / 8);
  if (map_type > 1 || s.pixel_bytes < 1 || s.pixel_bytes > 4 || pixel_bits % 8 != 0 ||
      (descriptor & 0xC0) != 0)
    unsupported(ctx);

  if (type > 8) {
    s.read_pixel = read_rle_pixel;
    s.repeat_left = 0;
    s.literal_left = 0;
    type -= 8;
  } else {
    s.read_pixel = read_plain_pixel;
  }
  s.row_form = row_form_for(type, s.pixel_bytes, map_type);
  if (s.row_form == nullptr) unsupported(ctx);
  s.components = type == 3 ? 1 : 3;

  s.image = ImageBuffer{};
  if ((descriptor & 0x20) == 0) {
    s.image = request_image_buffer(ctx, height * s.components, width);
    s.read_row = preload;
  } else {
    s.read_row = s.row_form;
  }

  for (int i = 0; i < id_length; ++i) read_byte(ctx);

  std::memset(s.color_map, 0, sizeof s.color_map);
  if (map_length != 0) {
    if (map_length > 256 || first_index != 0) ctx.reporter->fail("Colormap too large");
    if (map_entry_bits != 24) ctx.reporter->fail("Unsupported Targa colormap format");
    for (int i = 0; i < map_length; ++i) {
      s.color_map[2][i] = read_byte(ctx);
      s.color_map[1][i] = read_byte(ctx);
      s.color_map[0][i] = read_byte(ctx);
    }
  } else if (map_type == 1) {
    unsupported(ctx);
  }

  ctx.components = s.components;
  ctx.color_space = s.components == 1 ? ColorSpace::Grayscale : ColorSpace::RGB;
  ctx.width = width;
  ctx.height = height;
  ctx.precision = 8;
  input_progress_begin(ctx, "\nTARGA ==> JPEG\n");
}

void serve_row(EncodeContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  const int32_t stored = ctx.height - 1 - s.current_row++;
  for (int c = 0; c < s.components; ++c)
    std::memcpy(rows[c], s.image.row(stored * s.components + c), ctx.width);
}

// Runs once, on the first row request: reads every stored row, the bottom
// one first, then hands the reading over to the row server.
void preload(EncodeContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  for (int32_t r = 0; r < ctx.height; ++r) s.row_form(ctx, s.image.rows + r * s.components);
  s.read_row = serve_row;
  s.current_row = 0;
  serve_row(ctx, rows);
}

void close_input(EncodeContext& ctx) {
  release_image_buffer(module_record<TargaReader>(ctx).image);
}

}  // namespace
