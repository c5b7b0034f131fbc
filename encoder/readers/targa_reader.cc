// The Targa reader, an input module of pxc. open_input checks the 18-byte
// header, skips the identification field, reads the colour map and picks
// how a stored row is read (plain or run-length) and how it is converted
// (by image type and pixel size). A stored row is read whole into bytes as
// the file holds them and converted whole into the compressor's planes.
// Top-down files are then read row by row; a bottom-up file, the format's
// default, is read whole into an ImageBuffer on the first row request and
// served from its last stored row up. Every byte the image needs must be in
// the file: one missing ends the run with "Premature EOF in Targa file".
#include "encoder/readers/targa_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "encoder/core/image_buffer.h"
#include "encoder/core/input_progress.h"
#include "encoder/readers/block_input.h"
#include "encoder/readers/raw_rows.h"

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

struct TargaReader;
// One stored row of the file, width pixels of pixel_bytes bytes.
using StoredRowReader = const uint8_t* (*)(EncodeContext& ctx, TargaReader& s);
// A stored row's bytes into planar rows.
using RowConversion = void (*)(const TargaReader& s, const uint8_t* stored, RowBuffers rows,
                               int32_t width);

struct TargaReader : InputModule {
  int16_t pixel_bytes;
  StoredRowReader read_stored;
  RowConversion convert;

  RawRowReader plain_rows;  // plain files
  // Run-length files: packets run across rows, so their state persists.
  BlockInput packets;
  int16_t repeat_left;
  int16_t literal_left;
  uint8_t pixel[4];  // the pixel of the last repeat packet
  std::vector<uint8_t> stored;  // the row the packets decode into

  // Red, green and blue rows. An index is one byte, so 256 entries hold
  // every index a file can give; those past the file's map are black.
  uint8_t color_map[3][256];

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

// --- Bytes and stored rows ----------------------------------------------------

[[noreturn]] void premature_eof(EncodeContext& ctx) {
  ctx.reporter->fail("Premature EOF in Targa file");
}

uint8_t read_byte(EncodeContext& ctx) {
  const int c = std::getc(ctx.input);
  if (c == EOF) premature_eof(ctx);
  return static_cast<uint8_t>(c);
}

const uint8_t* read_plain_row(EncodeContext& ctx, TargaReader& s) {
  return s.plain_rows.next(ctx);
}

void read_pixels(EncodeContext& ctx, TargaReader& s, uint8_t* to, int32_t count) {
  if (!s.packets.read(to, static_cast<size_t>(count) * s.pixel_bytes)) premature_eof(ctx);
}

// A packet header with bit 7 set repeats the pixel after it (header & 0x7F)
// more times; one without reads that many more pixels after it one by one.
const uint8_t* read_packed_row(EncodeContext& ctx, TargaReader& s) {
  const int pixel_bytes = s.pixel_bytes;
  uint8_t* const row = s.stored.data();
  const int32_t width = ctx.width;
  int32_t x = 0;
  while (x < width) {
    if (s.repeat_left > 0) {
      const int32_t n = std::min<int32_t>(s.repeat_left, width - x);
      uint8_t* to = row + static_cast<size_t>(x) * pixel_bytes;
      if (pixel_bytes == 1) {
        std::memset(to, s.pixel[0], static_cast<size_t>(n));
      } else {
        for (int32_t i = 0; i < n; ++i, to += pixel_bytes) std::memcpy(to, s.pixel, 4);
      }
      s.repeat_left = static_cast<int16_t>(s.repeat_left - n);
      x += n;
    } else if (s.literal_left > 0) {
      const int32_t n = std::min<int32_t>(s.literal_left, width - x);
      read_pixels(ctx, s, row + static_cast<size_t>(x) * pixel_bytes, n);
      s.literal_left = static_cast<int16_t>(s.literal_left - n);
      x += n;
    } else {
      const int header = s.packets.byte();
      if (header < 0) premature_eof(ctx);
      if (header & 0x80) {
        s.repeat_left = static_cast<int16_t>(header & 0x7F);
      } else {
        s.literal_left = static_cast<int16_t>(header & 0x7F);
      }
      uint8_t* to = row + static_cast<size_t>(x) * pixel_bytes;
      read_pixels(ctx, s, to, 1);
      std::memcpy(s.pixel, to, static_cast<size_t>(pixel_bytes));
      ++x;
    }
  }
  return row;
}

// --- Row conversions ----------------------------------------------------------

void mapped_row(const TargaReader& s, const uint8_t* stored, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t index = stored[x];
    rows[0][x] = s.color_map[0][index];
    rows[1][x] = s.color_map[1][index];
    rows[2][x] = s.color_map[2][index];
  }
}

// Five bits each of red, green and blue from the high end; bit 15 is the
// attribute bit and is ignored.
void rgb16_row(const TargaReader&, const uint8_t* stored, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x, stored += 2) {
    const unsigned v = stored[0] | (stored[1] << 8);
    rows[0][x] = kFiveToEight[(v >> 10) & 31];
    rows[1][x] = kFiveToEight[(v >> 5) & 31];
    rows[2][x] = kFiveToEight[v & 31];
  }
}

// Blue, green, red.
void bgr24_row(const TargaReader&, const uint8_t* stored, RowBuffers rows, int32_t width) {
  uint8_t* const reversed[3] = {rows[2], rows[1], rows[0]};
  split_rgb(stored, reversed, width);
}

// Blue, green, red and an attribute byte, which is ignored.
void bgr32_row(const TargaReader&, const uint8_t* stored, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x, stored += 4) {
    rows[0][x] = stored[2];
    rows[1][x] = stored[1];
    rows[2][x] = stored[0];
  }
}

void gray_row(const TargaReader&, const uint8_t* stored, RowBuffers rows, int32_t width) {
  std::memcpy(rows[0], stored, static_cast<size_t>(width));
}

// The conversion for an image type (run-length bit taken off), or none.
RowConversion conversion_for(int type, int pixel_bytes, int map_type) {
  switch (type) {
    case 1: return pixel_bytes == 1 && map_type == 1 ? mapped_row : nullptr;
    case 2:
      if (pixel_bytes == 2) return rgb16_row;
      if (pixel_bytes == 3) return bgr24_row;
      return pixel_bytes == 4 ? bgr32_row : nullptr;
    case 3: return pixel_bytes == 1 ? gray_row : nullptr;
    default: return nullptr;
  }
}

// --- Operations ---------------------------------------------------------------

void preload(EncodeContext& ctx, RowBuffers rows);
void read_row(EncodeContext& ctx, RowBuffers rows);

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

  const bool packed = type > 8;
  if (packed) type -= 8;
  s.convert = conversion_for(type, s.pixel_bytes, map_type);
  if (s.convert == nullptr) unsupported(ctx);
  s.components = type == 3 ? 1 : 3;

  s.image = ImageBuffer{};
  if ((descriptor & 0x20) == 0) {
    s.image = request_image_buffer(ctx, height * s.components, width);
    s.read_row = preload;
  } else {
    s.read_row = read_row;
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

  const size_t row_bytes = static_cast<size_t>(width) * s.pixel_bytes;
  if (packed) {
    s.read_stored = read_packed_row;
    s.repeat_left = 0;
    s.literal_left = 0;
    s.stored.assign(row_bytes + 4, 0);  // room for a whole pixel copy at the end
    s.packets.start(ctx.input);
  } else {
    s.read_stored = read_plain_row;
    s.plain_rows.start(height, row_bytes, "Premature EOF in Targa file");
  }

  ctx.components = s.components;
  ctx.color_space = s.components == 1 ? ColorSpace::Grayscale : ColorSpace::RGB;
  ctx.width = width;
  ctx.height = height;
  ctx.precision = 8;
  input_progress_begin(ctx, "\nTARGA ==> JPEG\n");
}

void read_row(EncodeContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  s.convert(s, s.read_stored(ctx, s), rows, ctx.width);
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
  for (int32_t r = 0; r < ctx.height; ++r)
    s.convert(s, s.read_stored(ctx, s), s.image.rows + r * s.components, ctx.width);
  s.read_row = serve_row;
  s.current_row = 0;
  serve_row(ctx, rows);
}

void close_input(EncodeContext& ctx) {
  TargaReader& s = module_record<TargaReader>(ctx);
  release_image_buffer(s.image);
  s.plain_rows.release();
  s.packets.release();
  s.stored = {};
}

}  // namespace
