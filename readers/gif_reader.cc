// The GIF reader, an input module of both programs. open_input reads the header, the
// colour maps and the blocks up to the first image descriptor; the rows then
// come from the LZW decoder a row of colour indexes at a time, mapped to
// RGB as a whole row. An interlaced image is decoded whole into an
// ImageBuffer on the first row request and served in display order from
// there. Only the first image of the file is read, and nothing after its
// last pixel.
#include "readers/gif_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "readers/core/image_buffer.h"
#include "readers/core/read_context.h"
#include "readers/block_input.h"

namespace {

void gif_open_input(ReadContext& ctx);
void gif_read_row(ReadContext& ctx, RowBuffers rows);
void gif_close_input(ReadContext& ctx);
InputModule& make_record(ReadContext& ctx);

}  // namespace

void install_gif_reader(ReadContext& ctx) {
  InputModule& reader = make_record(ctx);
  reader.open_input = gif_open_input;
  reader.read_row = gif_read_row;
  reader.close_input = gif_close_input;
}

namespace {

constexpr int kTableSize = 4096;  // 12-bit codes
// The largest clear code (minimum code size 11). Every index the decoder
// can deliver lies below the clear code, so the colour map covers them all;
// the entries past what the file's maps define stay black.
constexpr int kMaxIndexes = 1 << 11;

struct GifReader : InputModule {
  BlockInput input;
  // Red, green and blue of each index in the low three bytes: one load a
  // pixel.
  uint32_t color_map[kMaxIndexes];

  // Code reader: the bits of the data sub-blocks, least significant first,
  // as one stream. A sub-block is read only when a code needs its bits, so
  // a file that ends right after the image's last code is read whole.
  uint8_t block[255 + 8];  // the current sub-block
  const uint8_t* block_next;
  const uint8_t* block_end;
  uint64_t bits;      // bits taken from the sub-blocks, not yet used
  int16_t bits_held;  // how many
  bool blocks_done;   // the empty sub-block has been read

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
  // The same strings for the fast decoder of sound data with byte indexes:
  // a string is its last piece of 1 to 8 bytes (tail) after the string of
  // head; first is its first byte. Exact while no code has pointed past the
  // table. (Entries of 32 bits: of 16, the compiler spilled half registers
  // and read them back whole, a stall on every code.)
  uint32_t length[kTableSize];
  uint32_t head[kTableSize];
  uint8_t first[kTableSize];
  uint8_t tail[kTableSize][8];
  uint16_t stack[kTableSize];  // the rest of the current string, last byte lowest
  int16_t stack_top;
  bool corrupt_reported;

  std::vector<uint8_t> row_indexes;    // one row, code sizes up to 8
  std::vector<uint16_t> wide_indexes;  // one row, code sizes above 8
  // Byte indexes through the colour map, the way this processor does best.
  void (*map_bytes)(const GifReader& s, const uint8_t* indexes, RowBuffers rows, int32_t width);

  // Interlaced images.
  bool interlaced;
  int16_t index_bytes;  // per pixel in the image buffer
  ImageBuffer image;
  int32_t current_row;
  int32_t pass2_offset;
  int32_t pass3_offset;
  int32_t pass4_offset;
};

InputModule& make_record(ReadContext& ctx) { return make_module_record<GifReader>(ctx); }

// --- Bytes and data sub-blocks ----------------------------------------------

[[noreturn]] void premature_eof(ReadContext& ctx) {
  ctx.errors->fail("Premature EOF in GIF file");
}

uint8_t read_byte(ReadContext& ctx, GifReader& s) {
  const int c = s.input.byte();
  if (c < 0) premature_eof(ctx);
  return static_cast<uint8_t>(c);
}

void read_bytes(ReadContext& ctx, GifReader& s, uint8_t* bytes, size_t count) {
  if (!s.input.read(bytes, count)) premature_eof(ctx);
}

// Reads one sub-block into bytes (room for 255) and returns its length.
int read_sub_block(ReadContext& ctx, GifReader& s, uint8_t* bytes) {
  const int length = read_byte(ctx, s);
  if (length != 0) read_bytes(ctx, s, bytes, length);
  return length;
}

void skip_sub_blocks(ReadContext& ctx, GifReader& s) {
  uint8_t scratch[256];
  while (read_sub_block(ctx, s, scratch) != 0) {
  }
}

// The map's entries.
int read_color_map(ReadContext& ctx, GifReader& s, uint8_t flags) {
  const int entries = 2 << (flags & 7);
  uint8_t bytes[3 * 256];
  read_bytes(ctx, s, bytes, 3 * entries);
  for (int i = 0; i < entries; ++i)
    s.color_map[i] = bytes[3 * i] | bytes[3 * i + 1] << 8 | static_cast<uint32_t>(bytes[3 * i + 2]) << 16;
  return entries;
}

// --- Code reader ----------------------------------------------------------

void reset_table(GifReader& s) {
  s.code_bits = s.root_bits + 1;
  s.grow_at = 2 * s.clear_symbol;
  s.next_free = s.clear_symbol + 2;
  s.stack_top = 0;
}

void init_decoder(GifReader& s) {
  s.block_next = s.block_end = s.block;
  s.bits = 0;
  s.bits_held = 0;
  s.blocks_done = false;
  s.clear_symbol = static_cast<int16_t>(1 << s.root_bits);
  s.stop_symbol = s.clear_symbol + 1;
  s.started = false;
  s.corrupt_reported = false;
  std::memset(s.prefix, 0, sizeof s.prefix);
  std::memset(s.suffix, 0, sizeof s.suffix);
  std::memset(s.length, 0, sizeof s.length);
  std::memset(s.head, 0, sizeof s.head);
  std::memset(s.first, 0, sizeof s.first);
  std::memset(s.tail, 0, sizeof s.tail);
  for (int i = 0; i < s.clear_symbol; ++i) {
    s.length[i] = 1;
    s.first[i] = static_cast<uint8_t>(i);
    s.tail[i][0] = static_cast<uint8_t>(i);
  }
  reset_table(s);
}

// Takes bits until a code of code_bits is held, reading the next sub-block
// when the current one is used up (a sub-block may be shorter than a code,
// one byte long, say). False when the data have ended first.
bool take_bits(ReadContext& ctx, GifReader& s) {
  for (;;) {
    while (s.bits_held <= 56 && s.block_next < s.block_end) {
      s.bits |= static_cast<uint64_t>(*s.block_next++) << s.bits_held;
      s.bits_held += 8;
    }
    if (s.bits_held >= s.code_bits) return true;
    if (s.blocks_done) return false;
    const int length = read_sub_block(ctx, s, s.block);
    if (length == 0) {
      s.blocks_done = true;
      return false;
    }
    s.block_next = s.block;
    s.block_end = s.block + length;
  }
}

int16_t read_code(ReadContext& ctx, GifReader& s) {
  if (s.bits_held < s.code_bits && !take_bits(ctx, s)) {
    ctx.errors->trace_at(1, "Ran out of GIF bits");
    return s.stop_symbol;
  }
  const int16_t code = static_cast<int16_t>(s.bits & ((1u << s.code_bits) - 1));
  s.bits >>= s.code_bits;
  s.bits_held = static_cast<int16_t>(s.bits_held - s.code_bits);
  return code;
}

// --- LZW decoder ------------------------------------------------------------

// Table entry next_free: the string of prev and then byte. The fast
// decoder's tables follow for byte indexes (its tail pieces hold bytes).
void add_entry(GifReader& s, int prev, int byte) {
  const int k = s.next_free;
  s.prefix[k] = static_cast<uint16_t>(prev);
  s.suffix[k] = static_cast<uint16_t>(byte);
  const int prev_length = s.length[prev];
  s.length[k] = static_cast<uint32_t>(prev_length + 1);
  s.first[k] = s.first[prev];
  const int in_tail = prev_length & 7;
  if (in_tail != 0) {
    std::memcpy(s.tail[k], s.tail[prev], 8);
    s.tail[k][in_tail] = static_cast<uint8_t>(byte);
    s.head[k] = s.head[prev];
  } else {
    s.tail[k][0] = static_cast<uint8_t>(byte);
    s.head[k] = static_cast<uint32_t>(prev);
  }
  s.next_free = static_cast<int16_t>(k + 1);
  if (s.next_free >= s.grow_at && s.code_bits < 12) {
    ++s.code_bits;
    s.grow_at *= 2;
  }
}

int16_t end_of_data(ReadContext& ctx, GifReader& s) {
  if (!s.blocks_done) skip_sub_blocks(ctx, s);
  return -1;
}

// The first code of the image and the first after a clear code stand for
// themselves. One that is no root code cannot begin a string: the end code
// ends the data as anywhere else, and anything above it is corrupt data,
// which stops the image rather than delivering an index no map can hold.
int16_t start_string(ReadContext& ctx, GifReader& s) {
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

// The string of the next code: its first byte is returned, the rest waits
// on the stack. -1 at the end of the data.
int16_t next_string(ReadContext& ctx, GifReader& s) {
  if (!s.started) {
    s.started = true;
    return start_string(ctx, s);
  }
  int16_t code = read_code(ctx, s);
  if (code == s.clear_symbol) {
    reset_table(s);
    return start_string(ctx, s);
  }
  if (code == s.stop_symbol) return end_of_data(ctx, s);

  const int16_t this_symbol = code;
  if (code >= s.next_free) {
    // Not yet in the table. The next free code is the previous string and
    // its own first byte; a code past it is no code a coder writes. Such
    // data are decoded the same way, as old decoders did, with a word that
    // the picture may not be what was meant.
    if (code > s.next_free && !s.corrupt_reported) {
      s.corrupt_reported = true;
      ctx.errors->trace_at(0, "Corrupt data in GIF file; the picture may be damaged");
    }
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

  if (s.next_free < kTableSize) add_entry(s, s.prev_symbol, s.lead_byte);
  s.prev_symbol = this_symbol;
  return s.lead_byte;
}

// What is left of the current string, up to count of it, into out.
template <typename Index>
int32_t take_stack(GifReader& s, Index* out, int32_t count) {
  const int32_t k = std::min<int32_t>(s.stack_top, count);
  const uint16_t* from = s.stack + s.stack_top;
  for (int32_t i = 0; i < k; ++i) out[i] = static_cast<Index>(*--from);
  s.stack_top = static_cast<int16_t>(s.stack_top - k);
  return k;
}

// The common case of next_string, for sound data with byte indexes: a code
// already in the table or the next free one is written straight into out,
// its last piece first and then back along its heads, 8 bytes at a time.
// The copies write up to 7 bytes past the string, so a string is taken
// only when it ends 8 bytes before count. Stops, leaving the code unread,
// at anything else: a clear or end code, a corrupt code, a string too near
// count, a code that needs the next sub-block. Returns where out stands.
// Kept out of its caller so that its loop has the registers to itself.
[[gnu::noinline]] int32_t decode_sound_codes(GifReader& s, uint8_t* out, int32_t n,
                                             int32_t count) {
  // What changes in locals, and few of them, so that they stay in
  // registers: to the compiler the bytes written to out could be any of the
  // record's fields. The tables lie at fixed places in the record, reached
  // through s alone. Sound data make two things implicit: the width grows
  // when the next free code reaches 1 << code_bits, and the first byte of
  // the previous string is the first byte of prev's.
  uint64_t bits = s.bits;
  int bits_held = s.bits_held;
  const uint8_t* block_next = s.block_next;
  int code_bits = s.code_bits;
  int next_free = s.next_free;
  int prev = s.prev_symbol;
  uint8_t* at_end = out + n;               // where the next string goes
  uint8_t* const limit = out + count - 8;  // room for the copies' 8 bytes

  while (at_end < limit) {
    // Topped up every code without a branch while 8 bytes of the
    // sub-block are left: the bytes that fit, up to 63 bits held.
    if (s.block_end - block_next >= 8) {
      uint64_t word;
      std::memcpy(&word, block_next, 8);
      bits |= word << bits_held;
      block_next += (63 - bits_held) >> 3;
      bits_held |= 56;
    } else if (bits_held < code_bits) {
      while (bits_held <= 56 && block_next < s.block_end) {
        bits |= static_cast<uint64_t>(*block_next++) << bits_held;
        bits_held += 8;
      }
      if (bits_held < code_bits) break;
    }
    const int code = static_cast<int>(bits & ((1u << code_bits) - 1));
    if (static_cast<unsigned>(code - s.clear_symbol) <= 1 || code > next_free) break;
    const uint32_t prev_length = s.length[prev];
    const uint32_t length = code < next_free ? s.length[code] : prev_length + 1;
    if (length > static_cast<uint32_t>(limit - at_end)) break;
    bits >>= code_bits;
    bits_held -= code_bits;

    // The entry first: for the next free code it is the string itself.
    if (next_free < kTableSize) {
      const int k = next_free;
      const uint8_t byte = s.first[code < next_free ? code : prev];
      s.prefix[k] = static_cast<uint16_t>(prev);
      s.suffix[k] = byte;
      s.length[k] = prev_length + 1;
      s.first[k] = s.first[prev];
      // The byte goes at in_tail of prev's last piece, or begins a new
      // one; put in as a whole word (a byte stored into the word and the
      // word read back would stall the store forwarding every code).
      const uint32_t shift = 8 * (prev_length & 7);  // byte i of a piece at bits 8i
      uint64_t piece;
      std::memcpy(&piece, s.tail[prev], 8);
      piece = (piece & ~(uint64_t{0xFF} << shift)) | (static_cast<uint64_t>(byte) << shift);
      std::memcpy(s.tail[k], &piece, 8);
      s.head[k] = shift != 0 ? s.head[prev] : static_cast<uint32_t>(prev);
      if (++next_free == 1 << code_bits && code_bits < 12) ++code_bits;
    }
    uint8_t* const start = at_end;
    at_end += length;
    uint8_t* at = at_end - (((length - 1) & 7) + 1);
    std::memcpy(at, s.tail[code], 8);
    for (uint32_t c = s.head[code]; at > start; c = s.head[c]) {
      at -= 8;
      std::memcpy(at, s.tail[c], 8);
    }
    prev = code;
  }

  s.bits = bits;
  s.bits_held = static_cast<int16_t>(bits_held);
  s.block_next = block_next;
  s.code_bits = static_cast<int16_t>(code_bits);
  s.grow_at = static_cast<int16_t>(1 << code_bits);
  s.next_free = static_cast<int16_t>(next_free);
  s.prev_symbol = static_cast<int16_t>(prev);
  s.lead_byte = s.first[prev];
  return static_cast<int32_t>(at_end - out);
}

// The next count colour indexes of the image; a string may run on from the
// call before and into the next. Ends the run when the data end first.
template <typename Index>
void read_indexes(ReadContext& ctx, GifReader& s, Index* out, int32_t count) {
  int32_t n = take_stack(s, out, count);
  while (n < count) {
    if constexpr (sizeof(Index) == 1) {
      if (s.started && !s.corrupt_reported) {
        n = decode_sound_codes(s, out, n, count);
        if (n == count) break;
      }
    }
    const int16_t lead = next_string(ctx, s);
    if (lead < 0) ctx.errors->fail("Premature end of GIF image");
    out[n++] = static_cast<Index>(lead);
    n += take_stack(s, out + n, count - n);
  }
}

template <typename Index>
void map_row(const GifReader& s, const Index* indexes, RowBuffers rows, int32_t width,
             int32_t from = 0) {
  uint8_t* const red = rows[0];
  uint8_t* const green = rows[1];
  uint8_t* const blue = rows[2];
  for (int32_t x = from; x < width; ++x) {
    const uint32_t rgb = s.color_map[indexes[x]];
    red[x] = static_cast<uint8_t>(rgb);
    green[x] = static_cast<uint8_t>(rgb >> 8);
    blue[x] = static_cast<uint8_t>(rgb >> 16);
  }
}

#if defined(__x86_64__)

// 8 pixels at a time: their map entries gathered, the bytes of each colour
// brought together with one shuffle and one permutation.
__attribute__((target("avx2"))) void map_byte_row_avx2(const GifReader& s,
                                                        const uint8_t* indexes, RowBuffers rows,
                                                        int32_t width) {
  const int* const map = reinterpret_cast<const int*>(s.color_map);
  // Per 128-bit lane of 4 pixels: their red bytes, green, blue, the rest.
  const __m256i by_colour = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i lanes_joined = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i index = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indexes + x)));
    const __m256i rgb = _mm256_i32gather_epi32(map, index, 4);
    const __m256i planes =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(rgb, by_colour), lanes_joined);
    const __m128i red_green = _mm256_castsi256_si128(planes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[0] + x), red_green);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[1] + x), _mm_unpackhi_epi64(red_green, red_green));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2] + x), _mm256_extracti128_si256(planes, 1));
  }
  map_row(s, indexes, rows, width, x);
}

#endif

void map_byte_row(const GifReader& s, const uint8_t* indexes, RowBuffers rows, int32_t width) {
  map_row(s, indexes, rows, width);
}

// --- Operations ---------------------------------------------------------------

void gif_serve_interlaced(ReadContext& ctx, RowBuffers rows);
void gif_load_interlaced(ReadContext& ctx, RowBuffers rows);

// The signature and the logical screen, with the global colour map: the
// map's entries, 0 without one.
int read_screen(ReadContext& ctx, GifReader& s) {
  std::memset(s.color_map, 0, sizeof s.color_map);
  s.input.start(ctx.in_file);

  uint8_t header[6];
  if (!s.input.read(header, 6) || std::memcmp(header, "GIF", 3) != 0)
    ctx.errors->fail("Not a GIF file");
  if (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0) {
    for (int i = 0; i < 3; ++i) ctx.errors->args[i] = header[3 + i];
    ctx.errors->trace_at(1, "Warning: unexpected GIF version number '%c%c%c'");
  }

  uint8_t screen[7];  // width, height (ignored), flags, background, aspect
  read_bytes(ctx, s, screen, sizeof screen);
  if (screen[6] != 0 && screen[6] != 49)
    ctx.errors->trace_at(1, "Warning: nonsquare pixels in input");
  return screen[4] & 0x80 ? read_color_map(ctx, s, screen[4]) : 0;
}

// The blocks up to the first image and its descriptor (left, top (ignored),
// width, height, flags), with its local colour map: that map's entries, 0
// without one.
int read_image_descriptor(ReadContext& ctx, GifReader& s, uint8_t (&descriptor)[9]) {
  for (;;) {
    const uint8_t c = read_byte(ctx, s);
    if (c == ',') break;
    if (c == ';') ctx.errors->fail("Too few images in GIF file");
    if (c == '!') {
      ctx.errors->args[0] = read_byte(ctx, s);
      ctx.errors->trace_at(1, "Ignoring GIF extension block of type 0x%02x");
      skip_sub_blocks(ctx, s);
    } else {
      ctx.errors->args[0] = c;
      ctx.errors->trace_at(1, "Bogus input char 0x%02x, ignoring");
    }
  }
  read_bytes(ctx, s, descriptor, sizeof descriptor);
  return descriptor[8] & 0x80 ? read_color_map(ctx, s, descriptor[8]) : 0;
}

void gif_open_input(ReadContext& ctx) {
  GifReader& s = module_record<GifReader>(ctx);
  read_screen(ctx, s);
  uint8_t descriptor[9];
  read_image_descriptor(ctx, s, descriptor);
  const int32_t width = descriptor[4] | (descriptor[5] << 8);
  const int32_t height = descriptor[6] | (descriptor[7] << 8);
  const uint8_t flags = descriptor[8];

  const uint8_t code_size = read_byte(ctx, s);
  if (code_size < 2 || code_size > 11) {
    ctx.errors->args[0] = code_size;
    ctx.errors->fail("Bogus codesize %d");
  }
  s.root_bits = code_size;
  init_decoder(s);

  s.interlaced = (flags & 0x40) != 0;
  // Minimum code sizes above 8 allow indexes past a byte.
  s.index_bytes = code_size > 8 ? 2 : 1;
  s.image = ImageBuffer{};
  if (s.interlaced) {
    s.image = request_image_buffer(ctx, height, width * s.index_bytes);
    s.read_row = gif_load_interlaced;
  }
  s.map_bytes = map_byte_row;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) s.map_bytes = map_byte_row_avx2;
#endif
  if (s.index_bytes == 1)
    s.row_indexes.resize(static_cast<size_t>(width));
  else
    s.wide_indexes.resize(static_cast<size_t>(width));

  ctx.components = 3;
  ctx.color_space = ColorSpace::RGB;
  ctx.width = width;
  ctx.height = height;
  ctx.precision = 8;
  reader_opened(ctx, "\nGIF ==> JPEG\n");
}

void gif_read_row(ReadContext& ctx, RowBuffers rows) {
  GifReader& s = module_record<GifReader>(ctx);
  if (s.index_bytes == 1) {
    read_indexes(ctx, s, s.row_indexes.data(), ctx.width);
    s.map_bytes(s, s.row_indexes.data(), rows, ctx.width);
  } else {
    read_indexes(ctx, s, s.wide_indexes.data(), ctx.width);
    map_row(s, s.wide_indexes.data(), rows, ctx.width);
  }
}

// Runs once, on the first row request: decodes the whole image in file
// order, then hands the reading over to the row server.
void gif_load_interlaced(ReadContext& ctx, RowBuffers rows) {
  GifReader& s = module_record<GifReader>(ctx);
  for (int32_t r = 0; r < ctx.height; ++r) {
    uint8_t* stored = s.image.row(r);
    if (s.index_bytes == 1) {
      read_indexes(ctx, s, stored, ctx.width);
    } else {
      read_indexes(ctx, s, s.wide_indexes.data(), ctx.width);
      for (int32_t x = 0; x < ctx.width; ++x) {
        stored[2 * x] = static_cast<uint8_t>(s.wide_indexes[x]);
        stored[2 * x + 1] = static_cast<uint8_t>(s.wide_indexes[x] >> 8);
      }
    }
  }
  s.read_row = gif_serve_interlaced;
  const int32_t h = ctx.height;
  s.current_row = 0;
  s.pass2_offset = (h + 7) / 8;
  s.pass3_offset = s.pass2_offset + (h + 3) / 8;
  s.pass4_offset = s.pass3_offset + (h + 1) / 4;
  gif_serve_interlaced(ctx, rows);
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

void gif_serve_interlaced(ReadContext& ctx, RowBuffers rows) {
  GifReader& s = module_record<GifReader>(ctx);
  const uint8_t* stored = s.image.row(stored_row(s, s.current_row++));
  if (s.index_bytes == 1) {
    s.map_bytes(s, stored, rows, ctx.width);
  } else {
    for (int32_t x = 0; x < ctx.width; ++x)
      s.wide_indexes[x] = static_cast<uint16_t>(stored[2 * x] | (stored[2 * x + 1] << 8));
    map_row(s, s.wide_indexes.data(), rows, ctx.width);
  }
}

void gif_close_input(ReadContext& ctx) {
  GifReader& s = module_record<GifReader>(ctx);
  release_image_buffer(s.image);
  s.input.release();
  s.row_indexes = {};
  s.wide_indexes = {};
}

}  // namespace

FilePalette read_gif_palette(ReadContext& ctx) {
  GifReader& s = static_cast<GifReader&>(make_record(ctx));
  int entries = read_screen(ctx, s);
  if (entries == 0) {
    uint8_t descriptor[9];
    entries = read_image_descriptor(ctx, s, descriptor);
  }
  FilePalette palette(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    for (int c = 0; c < 3; ++c) palette[i][c] = static_cast<uint8_t>(s.color_map[i] >> 8 * c);
  s.input.release();
  return palette;
}
