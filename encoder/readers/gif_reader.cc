// The GIF reader, an input module of pxc. open_input reads the header, the
// colour maps and the blocks up to the first image descriptor; the rows then
// come straight from the LZW decoder, one colour index per call. An
// interlaced image is decoded whole into an ImageBuffer on the first row
// request and served in display order from there. Only the first image of
// the file is read, and nothing after its last pixel.
#include "encoder/readers/gif_reader.h"

#include <cstdio>
#include <cstring>

#include "encoder/core/image_buffer.h"
#include "encoder/core/input_progress.h"

namespace {

void open_input(EncodeContext& ctx);
void read_row(EncodeContext& ctx, RowBuffers rows);
void close_input(EncodeContext& ctx);
InputModule& make_record(EncodeContext& ctx);

}  // namespace

void install_gif_reader(EncodeContext& ctx) {
  InputModule& reader = make_record(ctx);
  reader.open_input = open_input;
  reader.read_row = read_row;
  reader.close_input = close_input;
}

namespace {

constexpr int kTableSize = 4096;  // 12-bit codes
// The largest clear code (minimum code size 11). Every index the decoder
// can deliver lies below the clear code, so the colour map covers them all;
// the entries past what the file's maps define stay black.
constexpr int kMaxIndexes = 1 << 11;

struct GifReader : InputModule {
  uint8_t color_map[3][kMaxIndexes];  // red, green, blue rows

  // Code reader. Bytes 0 and 1 of the buffer carry the last two bytes of
  // the previous data sub-block, so a code may start in it.
  uint8_t code_buffer[260];
  int16_t bit_pos;
  int16_t bits_held;
  int16_t bytes_held;
  bool blocks_done;

  // LZW decoder.
  int16_t root_bits;
  int16_t clear_symbol;
  int16_t stop_symbol;
  int16_t code_bits;
  int16_t grow_at;
  int16_t next_free;
  bool started;
  int16_t prev_symbol;
  int16_t lead_byte;
  uint16_t prefix[kTableSize];
  uint16_t suffix[kTableSize];
  uint16_t stack[kTableSize];  // the rest of the current string, last byte lowest
  int16_t stack_top;

  // Interlaced images.
  bool interlaced;
  int16_t index_bytes;  // per pixel in the image buffer
  ImageBuffer image;
  int32_t current_row;
  int32_t pass2_offset;
  int32_t pass3_offset;
  int32_t pass4_offset;
};

InputModule& make_record(EncodeContext& ctx) { return make_module_record<GifReader>(ctx); }

// --- Bytes and data sub-blocks ----------------------------------------------

[[noreturn]] void premature_eof(EncodeContext& ctx) {
  ctx.reporter->fail("Premature EOF in GIF file");
}

uint8_t read_byte(EncodeContext& ctx) {
  const int c = std::getc(ctx.input);
  if (c == EOF) premature_eof(ctx);
  return static_cast<uint8_t>(c);
}

void read_bytes(EncodeContext& ctx, uint8_t* bytes, size_t count) {
  if (std::fread(bytes, 1, count, ctx.input) != count) premature_eof(ctx);
}

// Reads one sub-block into bytes (room for 255) and returns its length.
int read_sub_block(EncodeContext& ctx, uint8_t* bytes) {
  const int length = read_byte(ctx);
  if (length != 0) read_bytes(ctx, bytes, length);
  return length;
}

void skip_sub_blocks(EncodeContext& ctx) {
  uint8_t scratch[256];
  while (read_sub_block(ctx, scratch) != 0) {
  }
}

void read_color_map(EncodeContext& ctx, GifReader& s, uint8_t flags) {
  const int entries = 2 << (flags & 7);
  uint8_t bytes[3 * 256];
  read_bytes(ctx, bytes, 3 * entries);
  for (int i = 0; i < entries; ++i)
    for (int c = 0; c < 3; ++c) s.color_map[c][i] = bytes[3 * i + c];
}

// --- Code reader ----------------------------------------------------------

void reset_table(GifReader& s) {
  s.code_bits = s.root_bits + 1;
  s.grow_at = 2 * s.clear_symbol;
  s.next_free = s.clear_symbol + 2;
  s.stack_top = 0;
}

void init_decoder(GifReader& s) {
  s.bytes_held = 2;
  s.bits_held = 0;
  s.bit_pos = 0;
  s.blocks_done = false;
  s.clear_symbol = static_cast<int16_t>(1 << s.root_bits);
  s.stop_symbol = s.clear_symbol + 1;
  s.started = false;
  std::memset(s.prefix, 0, sizeof s.prefix);
  std::memset(s.suffix, 0, sizeof s.suffix);
  reset_table(s);
}

int16_t read_code(EncodeContext& ctx, GifReader& s) {
  // A sub-block may be shorter than a code (one byte long, say), so a code
  // can reach over more than one of them.
  while (s.bit_pos + s.code_bits > s.bits_held) {
    if (s.blocks_done) {
      ctx.reporter->trace_at(1, "Ran out of GIF bits");
      return s.stop_symbol;
    }
    s.code_buffer[0] = s.code_buffer[s.bytes_held - 2];
    s.code_buffer[1] = s.code_buffer[s.bytes_held - 1];
    const int length = read_sub_block(ctx, s.code_buffer + 2);
    if (length == 0) {
      s.blocks_done = true;
      ctx.reporter->trace_at(1, "Ran out of GIF bits");
      return s.stop_symbol;
    }
    s.bit_pos = s.bit_pos - s.bits_held + 16;
    s.bytes_held = static_cast<int16_t>(2 + length);
    s.bits_held = static_cast<int16_t>(8 * s.bytes_held);
  }
  const uint8_t* b = s.code_buffer + s.bit_pos / 8;
  const uint32_t gathered = b[0] | (b[1] << 8) | (static_cast<uint32_t>(b[2]) << 16);
  const int16_t code =
      static_cast<int16_t>((gathered >> (s.bit_pos % 8)) & ((1u << s.code_bits) - 1));
  s.bit_pos += s.code_bits;
  return code;
}

// --- LZW decoder ------------------------------------------------------------

int16_t end_of_data(EncodeContext& ctx, const GifReader& s) {
  if (!s.blocks_done) skip_sub_blocks(ctx);
  return -1;
}

// The first code of the image and the first after a clear code stand for
// themselves. One that is no root code cannot begin a string: the end code
// ends the data as anywhere else, and anything above it is corrupt data,
// which stops the image rather than delivering an index no map can hold.
int16_t start_string(EncodeContext& ctx, GifReader& s) {
  int16_t code;
  do {
    code = read_code(ctx, s);
  } while (code == s.clear_symbol);
  if (code == s.stop_symbol) return end_of_data(ctx, s);
  if (code > s.stop_symbol) return -1;
  s.lead_byte = code;
  s.prev_symbol = code;
  return code;
}

// The next colour index of the image, or -1 at the end of its data.
int16_t next_index(EncodeContext& ctx, GifReader& s) {
  if (!s.started) {
    s.started = true;
    return start_string(ctx, s);
  }
  if (s.stack_top > 0) return s.stack[--s.stack_top];

  int16_t code = read_code(ctx, s);
  if (code == s.clear_symbol) {
    reset_table(s);
    return start_string(ctx, s);
  }
  if (code == s.stop_symbol) return end_of_data(ctx, s);

  const int16_t this_symbol = code;
  if (code >= s.next_free) {
    // Not yet in the table: the previous string and its own first byte.
    s.stack[s.stack_top++] = static_cast<uint16_t>(s.lead_byte);
    code = s.prev_symbol;
  }
  while (code >= s.clear_symbol) {
    // Sound data never chain this far; corrupt data can loop for ever.
    if (s.stack_top == kTableSize) return -1;
    s.stack[s.stack_top++] = s.suffix[code];
    code = static_cast<int16_t>(s.prefix[code]);
  }
  s.lead_byte = code;

  if (s.next_free < kTableSize) {
    s.prefix[s.next_free] = static_cast<uint16_t>(s.prev_symbol);
    s.suffix[s.next_free] = static_cast<uint16_t>(s.lead_byte);
    ++s.next_free;
    if (s.next_free >= s.grow_at && s.code_bits < 12) {
      ++s.code_bits;
      s.grow_at *= 2;
    }
  }
  s.prev_symbol = this_symbol;
  return s.lead_byte;
}

int16_t next_pixel(EncodeContext& ctx, GifReader& s) {
  const int16_t index = next_index(ctx, s);
  if (index < 0) ctx.reporter->fail("Premature end of GIF image");
  return index;
}

// --- Operations ---------------------------------------------------------------

void serve_interlaced(EncodeContext& ctx, RowBuffers rows);
void load_interlaced(EncodeContext& ctx, RowBuffers rows);

void open_input(EncodeContext& ctx) {
  GifReader& s = module_record<GifReader>(ctx);
  std::memset(s.color_map, 0, sizeof s.color_map);

  uint8_t header[6];
  if (std::fread(header, 1, 6, ctx.input) != 6 || std::memcmp(header, "GIF", 3) != 0)
    ctx.reporter->fail("Not a GIF file");
  if (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0) {
    for (int i = 0; i < 3; ++i) ctx.reporter->args[i] = header[3 + i];
    ctx.reporter->trace_at(1, "Warning: unexpected GIF version number '%c%c%c'");
  }

  uint8_t screen[7];  // width, height (ignored), flags, background, aspect
  read_bytes(ctx, screen, sizeof screen);
  if (screen[6] != 0 && screen[6] != 49)
    ctx.reporter->trace_at(1, "Warning: nonsquare pixels in input");
  if (screen[4] & 0x80) read_color_map(ctx, s, screen[4]);

  for (;;) {
    const uint8_t c = read_byte(ctx);
    if (c == ',') break;
    if (c == ';') ctx.reporter->fail("Too few images in GIF file");
    if (c == '!') {
      ctx.reporter->args[0] = read_byte(ctx);
      ctx.reporter->trace_at(1, "Ignoring GIF extension block of type 0x%02x");
      skip_sub_blocks(ctx);
    } else {
      ctx.reporter->args[0] = c;
      ctx.reporter->trace_at(1, "Bogus input char 0x%02x, ignoring");
    }
  }

  uint8_t descriptor[9];  // left, top (ignored), width, height, flags
  read_bytes(ctx, descriptor, sizeof descriptor);
  const int32_t width = descriptor[4] | (descriptor[5] << 8);
  const int32_t height = descriptor[6] | (descriptor[7] << 8);
  const uint8_t flags = descriptor[8];
  if (flags & 0x80) read_color_map(ctx, s, flags);

  const uint8_t code_size = read_byte(ctx);
  if (code_size < 2 || code_size > 11) {
    ctx.reporter->args[0] = code_size;
    ctx.reporter->fail("Bogus codesize %d");
  }
  s.root_bits = code_size;
  init_decoder(s);

  s.interlaced = (flags & 0x40) != 0;
  s.image = ImageBuffer{};
  if (s.interlaced) {
    // Minimum code sizes above 8 allow indexes past a byte.
    s.index_bytes = code_size > 8 ? 2 : 1;
    s.image = request_image_buffer(ctx, height, width * s.index_bytes);
    s.read_row = load_interlaced;
  }

  ctx.components = 3;
  ctx.color_space = ColorSpace::RGB;
  ctx.width = width;
  ctx.height = height;
  ctx.precision = 8;
  input_progress_begin(ctx, "\nGIF ==> JPEG\n");
}

void map_pixel(const GifReader& s, RowBuffers rows, int32_t x, int16_t index) {
  rows[0][x] = s.color_map[0][index];
  rows[1][x] = s.color_map[1][index];
  rows[2][x] = s.color_map[2][index];
}

void read_row(EncodeContext& ctx, RowBuffers rows) {
  GifReader& s = module_record<GifReader>(ctx);
  for (int32_t x = 0; x < ctx.width; ++x) map_pixel(s, rows, x, next_pixel(ctx, s));
}

// Runs once, on the first row request: decodes the whole image in file
// order, then hands the reading over to the row server.
void load_interlaced(EncodeContext& ctx, RowBuffers rows) {
  GifReader& s = module_record<GifReader>(ctx);
  for (int32_t r = 0; r < ctx.height; ++r) {
    uint8_t* stored = s.image.row(r);
    if (s.index_bytes == 1) {
      for (int32_t x = 0; x < ctx.width; ++x) stored[x] = static_cast<uint8_t>(next_pixel(ctx, s));
    } else {
      for (int32_t x = 0; x < ctx.width; ++x) {
        const int16_t index = next_pixel(ctx, s);
        stored[2 * x] = static_cast<uint8_t>(index);
        stored[2 * x + 1] = static_cast<uint8_t>(index >> 8);
      }
    }
  }
  s.read_row = serve_interlaced;
  const int32_t h = ctx.height;
  s.current_row = 0;
  s.pass2_offset = (h + 7) / 8;
  s.pass3_offset = s.pass2_offset + (h + 3) / 8;
  s.pass4_offset = s.pass3_offset + (h + 1) / 4;
  serve_interlaced(ctx, rows);
}

// The four passes store rows 0, 8, 16, ...; then 4, 12, ...; then 2, 6,
// 10, ...; then the odd rows.
int32_t stored_row(const GifReader& s, int32_t r) {
  switch (r % 8) {
    case 0: return r / 8;
    case 4: return r / 8 + s.pass2_offset;
    case 2:
    case 6: return r / 4 + s.pass3_offset;
    default: return r / 2 + s.pass4_offset;
  }
}

void serve_interlaced(EncodeContext& ctx, RowBuffers rows) {
  GifReader& s = module_record<GifReader>(ctx);
  const uint8_t* stored = s.image.row(stored_row(s, s.current_row++));
  if (s.index_bytes == 1) {
    for (int32_t x = 0; x < ctx.width; ++x) map_pixel(s, rows, x, stored[x]);
  } else {
    for (int32_t x = 0; x < ctx.width; ++x)
      map_pixel(s, rows, x, static_cast<int16_t>(stored[2 * x] | (stored[2 * x + 1] << 8)));
  }
}

void close_input(EncodeContext& ctx) { release_image_buffer(module_record<GifReader>(ctx).image); }

}  // namespace
