// The GIF reader, an input module of both programs. open_input reads the header, the
// colour maps and the blocks up to the first image descriptor; the rows then
// come from the LZW decoder a row of colour indexes at a time, mapped to
// RGB as a whole row. A large image from a regular file is decoded on a
// thread of its own, rows ahead of the program (rows_ahead.h), and
// whatever the decoder says then goes with the row it says it in. An
// interlaced image is decoded whole into an ImageBuffer on the first row
// request and served in display order from there. Only the first image of
// the file is read, and nothing after its last pixel.
#include "readers/gif_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "readers/core/image_buffer.h"
#include "readers/core/read_context.h"
#include "readers/block_input.h"
#include "readers/palette_rows.h"
#include "readers/rows_ahead.h"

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
  // Where the decoder's warnings and failures go: the run's reporter, or
  // while rows are made ahead, the notes of the row being made.
  ErrorReporter* errors;
  RowNotes* notes;
  bool reading_ahead;
  int32_t width;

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
  uint16_t stack[kTableSize];  // the rest of the current string, last byte lowest
  int16_t stack_top;
  bool corrupt_reported;

  // Byte indexes (code sizes up to 8) are decoded into a history: one
  // byte for each root code (its own value), then everything the codes
  // have given since the table was last cleared. Every code's string lies
  // in it whole, so a code is a span there (see span()), and its string
  // one copy; a new code's string is the previous one and the byte after
  // it. Exact while no code has pointed past the table.
  uint64_t spans[kTableSize];
  std::vector<uint8_t> history;
  uint32_t history_end;  // where the next string goes
  uint32_t delivered;    // the history before this has been handed out
  uint32_t prev_length;  // of the previous code's string
  uint32_t gather_at;    // a history_end past which the history is gathered anew

  std::vector<uint16_t> wide_indexes;  // one row, code sizes above 8
  PaletteRows map_bytes;  // byte indexes through the colour map

  // Interlaced images.
  bool interlaced;
  int16_t index_bytes;  // per pixel in the image buffer
  ImageBuffer image;
  int32_t current_row;
  int32_t pass2_offset;
  int32_t pass3_offset;
  int32_t pass4_offset;

  // Last, so that the thread has stopped before anything it uses goes.
  RowsAhead ahead;
};

InputModule& make_record(ReadContext& ctx) { return make_module_record<GifReader>(ctx); }

// A string of the history in one word: where it starts, its length, and
// its first byte (kept with it: read back from a copy just written, it
// would wait for the copy). The clear and end codes have length 0.
constexpr uint64_t span(uint32_t at, uint32_t length, uint32_t first) {
  return at | uint64_t{length} << 32 | uint64_t{first} << 48;
}
constexpr uint32_t span_at(uint64_t s) { return static_cast<uint32_t>(s); }
constexpr uint32_t span_length(uint64_t s) { return static_cast<uint32_t>(s >> 32) & 0xFFFF; }
constexpr uint8_t span_first(uint64_t s) { return static_cast<uint8_t>(s >> 48); }
constexpr uint64_t kOneLonger = uint64_t{1} << 32;  // added to a span

// --- What the decoder says ------------------------------------------------------

// text: a constant message without placeholders.
void warn(GifReader& s, int16_t level, const char* text) {
  if (s.notes != nullptr)
    s.notes->warn(level, text);
  else
    s.errors->trace_at(level, text);
}

[[noreturn]] void stop(GifReader& s, const char* text) {
  if (s.notes != nullptr) s.notes->fail(text);
  s.errors->fail(text);
}

// --- Bytes and data sub-blocks ----------------------------------------------

[[noreturn]] void premature_eof(GifReader& s) { stop(s, "Premature EOF in GIF file"); }

uint8_t read_byte(GifReader& s) {
  const int c = s.input.byte();
  if (c < 0) premature_eof(s);
  return static_cast<uint8_t>(c);
}

void read_bytes(GifReader& s, uint8_t* bytes, size_t count) {
  if (!s.input.read(bytes, count)) premature_eof(s);
}

// Reads one sub-block into bytes (room for 255) and returns its length.
int read_sub_block(GifReader& s, uint8_t* bytes) {
  const int length = read_byte(s);
  if (length != 0) read_bytes(s, bytes, length);
  return length;
}

void skip_sub_blocks(GifReader& s) {
  uint8_t scratch[256];
  while (read_sub_block(s, scratch) != 0) {
  }
}

// The map's entries.
int read_color_map(GifReader& s, uint8_t flags) {
  const int entries = 2 << (flags & 7);
  uint8_t bytes[3 * 256];
  read_bytes(s, bytes, 3 * entries);
  for (int i = 0; i < entries; ++i)
    s.color_map[i] = bytes[3 * i] | bytes[3 * i + 1] << 8 | static_cast<uint32_t>(bytes[3 * i + 2]) << 16;
  return entries;
}

// --- Code reader ----------------------------------------------------------

constexpr uint32_t kLongestString = kTableSize + 1;  // a code past the table adds a byte
constexpr size_t kCopySlack = 16;  // the copies write up to 15 bytes past a string
constexpr uint32_t kGatherAt = 1 << 20;

bool byte_indexes(const GifReader& s) { return s.clear_symbol <= 256; }

// After a clear code no code reaches back into the history: only what has
// not been handed out yet stays, moved down behind the roots.
void restart_history(GifReader& s) {
  const uint32_t roots = static_cast<uint32_t>(s.clear_symbol);
  const uint32_t pending = s.history_end - s.delivered;
  std::memmove(s.history.data() + roots, s.history.data() + s.delivered, pending);
  s.delivered = roots;
  s.history_end = roots + pending;
  s.prev_length = 0;
}

void reset_table(GifReader& s) {
  s.code_bits = s.root_bits + 1;
  s.grow_at = 2 * s.clear_symbol;
  s.next_free = s.clear_symbol + 2;
  s.stack_top = 0;
  if (byte_indexes(s)) restart_history(s);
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
  std::memset(s.spans, 0, sizeof s.spans);
  s.history_end = s.delivered = s.prev_length = 0;
  s.gather_at = kGatherAt;
  if (byte_indexes(s)) {
    const auto roots = static_cast<uint32_t>(s.clear_symbol);
    s.history.assign(roots + kLongestString + kCopySlack, 0);
    for (uint32_t i = 0; i < roots; ++i) {
      s.history[i] = static_cast<uint8_t>(i);
      s.spans[i] = span(i, 1, i);
    }
    s.history_end = s.delivered = roots;
  }
  reset_table(s);
}

// Takes bits until a code of code_bits is held, reading the next sub-block
// when the current one is used up (a sub-block may be shorter than a code,
// one byte long, say). False when the data have ended first.
bool take_bits(GifReader& s) {
  for (;;) {
    while (s.bits_held <= 56 && s.block_next < s.block_end) {
      s.bits |= static_cast<uint64_t>(*s.block_next++) << s.bits_held;
      s.bits_held += 8;
    }
    if (s.bits_held >= s.code_bits) return true;
    if (s.blocks_done) return false;
    const int length = read_sub_block(s, s.block);
    if (length == 0) {
      s.blocks_done = true;
      return false;
    }
    s.block_next = s.block;
    s.block_end = s.block + length;
  }
}

int16_t read_code(GifReader& s) {
  if (s.bits_held < s.code_bits && !take_bits(s)) {
    warn(s, 1, "Ran out of GIF bits");
    return s.stop_symbol;
  }
  const int16_t code = static_cast<int16_t>(s.bits & ((1u << s.code_bits) - 1));
  s.bits >>= s.code_bits;
  s.bits_held = static_cast<int16_t>(s.bits_held - s.code_bits);
  return code;
}

// --- LZW decoder ------------------------------------------------------------

// Table entry next_free: the string of prev and then byte. For byte
// indexes its span too: the previous string where it lies in the history,
// which the string being decoded follows.
void add_entry(GifReader& s, int prev, int byte) {
  const int k = s.next_free;
  s.prefix[k] = static_cast<uint16_t>(prev);
  s.suffix[k] = static_cast<uint16_t>(byte);
  s.spans[k] = span(s.history_end - s.prev_length, s.prev_length + 1, span_first(s.spans[prev]));
  s.next_free = static_cast<int16_t>(k + 1);
  if (s.next_free >= s.grow_at && s.code_bits < 12) {
    ++s.code_bits;
    s.grow_at *= 2;
  }
}

int16_t end_of_data(GifReader& s) {
  if (!s.blocks_done) skip_sub_blocks(s);
  return -1;
}

// The first code of the image and the first after a clear code stand for
// themselves. One that is no root code cannot begin a string: the end code
// ends the data as anywhere else, and anything above it is corrupt data,
// which stops the image rather than delivering an index no map can hold.
int16_t start_string(GifReader& s) {
  int16_t code;
  do {
    code = read_code(s);
  } while (code == s.clear_symbol);
  if (code == s.stop_symbol) return end_of_data(s);
  if (code > s.stop_symbol) return -1;
  s.lead_byte = code;
  s.prev_symbol = code;
  return code;
}

// The string of the next code: its first byte is returned, the rest waits
// on the stack. -1 at the end of the data.
int16_t next_string(GifReader& s) {
  if (!s.started) {
    s.started = true;
    return start_string(s);
  }
  int16_t code = read_code(s);
  if (code == s.clear_symbol) {
    reset_table(s);
    return start_string(s);
  }
  if (code == s.stop_symbol) return end_of_data(s);

  const int16_t this_symbol = code;
  if (code >= s.next_free) {
    // Not yet in the table. The next free code is the previous string and
    // its own first byte; a code past it is no code a coder writes. Such
    // data are decoded the same way, as old decoders did, with a word that
    // the picture may not be what was meant.
    if (code > s.next_free && !s.corrupt_reported) {
      s.corrupt_reported = true;
      warn(s, 0, "Corrupt data in GIF file; the picture may be damaged");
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
int32_t take_stack(GifReader& s, uint16_t* out, int32_t count) {
  const int32_t k = std::min<int32_t>(s.stack_top, count);
  const uint16_t* from = s.stack + s.stack_top;
  for (int32_t i = 0; i < k; ++i) out[i] = *--from;
  s.stack_top = static_cast<int16_t>(s.stack_top - k);
  return k;
}

// The next count indexes of an image with codes above 8 bits; a string may
// run on from the call before and into the next. Ends the run when the
// data end first.
void read_wide_indexes(GifReader& s, uint16_t* out, int32_t count) {
  int32_t n = take_stack(s, out, count);
  while (n < count) {
    const int16_t lead = next_string(s);
    if (lead < 0) stop(s, "Premature end of GIF image");
    out[n++] = static_cast<uint16_t>(lead);
    n += take_stack(s, out + n, count - n);
  }
}

// One code through next_string, its string into the history: the codes
// the fast decoder leaves (the first, clear and end codes, codes past the
// table, codes whose bits lie in the next sub-block). Ends the run when
// the data end.
void slow_string(GifReader& s) {
  const int16_t lead = next_string(s);
  if (lead < 0) stop(s, "Premature end of GIF image");
  uint8_t* to = s.history.data() + s.history_end;
  *to++ = static_cast<uint8_t>(lead);
  for (int i = s.stack_top; i > 0;) *to++ = static_cast<uint8_t>(s.stack[--i]);
  s.prev_length = 1 + static_cast<uint32_t>(s.stack_top);
  s.history_end += s.prev_length;
  s.stack_top = 0;
}

// The common case, for sound data with byte indexes: codes in the table or
// the next free one, until the history reaches want. A string is copied
// from where it lies, 16 bytes at a time (the history has room past want
// for the longest string and the overrun). Stops, leaving the code unread,
// at anything else: a clear or end code, a corrupt code, a code that needs
// the next sub-block. Kept out of its caller so that its loop has the
// registers to itself.
[[gnu::noinline]] void decode_sound_codes(GifReader& s, uint32_t want) {
  // What changes in locals, and few of them, so that they stay in
  // registers: to the compiler the bytes written to the history could be
  // any of the record's fields. Sound data make the width implicit: it
  // grows when the next free code reaches 1 << code_bits.
  uint64_t bits = s.bits;
  int bits_held = s.bits_held;
  const uint8_t* block_next = s.block_next;
  const uint8_t* const block_end = s.block_end;
  int code_bits = s.code_bits;
  int next_free = s.next_free;
  int prev_code = s.prev_symbol;
  uint32_t end = s.history_end;
  // The previous string, where it starts now.
  uint64_t prev = span(end - s.prev_length, s.prev_length, static_cast<uint32_t>(s.lead_byte));
  uint8_t* const history = s.history.data();

  while (end < want) {
    // Topped up every code without a branch while 8 bytes of the
    // sub-block are left: the bytes that fit, up to 63 bits held.
    if (block_end - block_next >= 8) {
      uint64_t word;
      std::memcpy(&word, block_next, 8);
      bits |= word << bits_held;
      block_next += (63 - bits_held) >> 3;
      bits_held |= 56;
    } else if (bits_held < code_bits) {
      while (bits_held <= 56 && block_next < block_end) {
        bits |= static_cast<uint64_t>(*block_next++) << bits_held;
        bits_held += 8;
      }
      if (bits_held < code_bits) break;
    }
    const int code = static_cast<int>(bits & ((1u << code_bits) - 1));
    if (code > next_free) break;
    // The previous string and the byte after it: the next free code.
    const uint64_t grown = prev + kOneLonger;
    const uint64_t string = code < next_free ? s.spans[code] : grown;
    const uint32_t length = span_length(string);
    if (length == 0) break;  // a clear or end code
    bits >>= code_bits;
    bits_held -= code_bits;

    const uint8_t lead = span_first(string);
    uint8_t* const to = history + end;
    const uint8_t* const from = history + span_at(string);
    // Each piece loaded whole before it is stored: the source may lie
    // less than 16 bytes back, within the piece being written.
    for (uint32_t i = 0; i < length; i += 16) {
      uint8_t piece[16];
      std::memcpy(piece, from + i, 16);
      std::memcpy(to + i, piece, 16);
    }
    // The next free code ends with its own first byte, which the copy read
    // before it was written.
    if (code == next_free) to[length - 1] = lead;
    if (next_free < kTableSize) {
      s.spans[next_free] = grown;
      s.prefix[next_free] = static_cast<uint16_t>(prev_code);
      s.suffix[next_free] = lead;
      if (++next_free == 1 << code_bits && code_bits < 12) ++code_bits;
    }
    prev_code = code;
    prev = (string & ~uint64_t{0xFFFFFFFF}) | end;
    end += length;
  }

  s.bits = bits;
  s.bits_held = static_cast<int16_t>(bits_held);
  s.block_next = block_next;
  s.code_bits = static_cast<int16_t>(code_bits);
  s.grow_at = static_cast<int16_t>(1 << code_bits);
  s.next_free = static_cast<int16_t>(next_free);
  s.prev_symbol = static_cast<int16_t>(prev_code);
  s.prev_length = span_length(prev);
  s.history_end = end;
  s.lead_byte = span_first(prev);
}

// Without a clear code the history would grow with the image: now and
// then it is gathered anew, each code's string copied once (their lengths
// add up to a bounded total) and then the previous string and what is
// not handed out yet, in one piece.
void gather_history(GifReader& s) {
  const uint32_t roots = static_cast<uint32_t>(s.clear_symbol);
  const uint32_t tail_from = std::min(s.delivered, s.history_end - s.prev_length);
  uint64_t size = roots + (s.history_end - tail_from);
  if (!s.corrupt_reported)
    for (int k = s.clear_symbol + 2; k < s.next_free; ++k) size += span_length(s.spans[k]);
  std::vector<uint8_t> gathered(size + kLongestString + kCopySlack);
  std::memcpy(gathered.data(), s.history.data(), roots);
  uint32_t at = roots;
  if (!s.corrupt_reported) {
    for (int k = s.clear_symbol + 2; k < s.next_free; ++k) {
      const uint32_t length = span_length(s.spans[k]);
      std::memcpy(gathered.data() + at, s.history.data() + span_at(s.spans[k]), length);
      s.spans[k] = (s.spans[k] & ~uint64_t{0xFFFFFFFF}) | at;
      at += length;
    }
  }
  std::memcpy(gathered.data() + at, s.history.data() + tail_from, s.history_end - tail_from);
  s.delivered = at + (s.delivered - tail_from);
  s.history_end = at + (s.history_end - tail_from);
  s.history.swap(gathered);
  s.gather_at = 2 * s.history_end + kGatherAt;
}

// The next count byte indexes of the image, valid until the next call; a
// string may run on from the call before and into the next. Ends the run
// when the data end first.
const uint8_t* read_byte_indexes(GifReader& s, int32_t count) {
  if (s.history_end > s.gather_at) gather_history(s);
  // Room for the row, and past it for the longest string and the copies.
  const size_t room = size_t{s.history_end} + static_cast<size_t>(count) + kLongestString + kCopySlack;
  if (s.history.size() < room) s.history.resize(std::max(room, 2 * s.history.size()));
  const auto wanted = static_cast<uint32_t>(count);
  while (s.history_end - s.delivered < wanted) {
    if (s.started && !s.corrupt_reported) {
      decode_sound_codes(s, s.delivered + wanted);
      if (s.history_end - s.delivered >= wanted) break;
    }
    slow_string(s);
  }
  const uint8_t* indexes = s.history.data() + s.delivered;
  s.delivered += wanted;
  return indexes;
}

// Indexes of code sizes above 8 through the colour map.
void map_row(const GifReader& s, const uint16_t* indexes, RowBuffers rows, int32_t width) {
  uint8_t* const red = rows[0];
  uint8_t* const green = rows[1];
  uint8_t* const blue = rows[2];
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t rgb = s.color_map[indexes[x]];
    red[x] = static_cast<uint8_t>(rgb);
    green[x] = static_cast<uint8_t>(rgb >> 8);
    blue[x] = static_cast<uint8_t>(rgb >> 16);
  }
}

// --- Operations ---------------------------------------------------------------

void gif_serve_interlaced(ReadContext& ctx, RowBuffers rows);
void gif_load_interlaced(ReadContext& ctx, RowBuffers rows);

// A row's indexes through the colour map.
void map_indexes(const GifReader& s, const uint8_t* indexes, RowBuffers rows) {
  if (s.index_bytes == 1)
    s.map_bytes(s.color_map, indexes, rows, s.width);
  else
    map_row(s, reinterpret_cast<const uint16_t*>(indexes), rows, s.width);
}

// The next row's indexes of a picture read in order, on the thread that
// makes rows ahead.
void make_row_ahead(void* record, uint8_t* row, RowNotes& notes) {
  GifReader& s = *static_cast<GifReader*>(record);
  s.notes = &notes;
  if (s.index_bytes == 1)
    std::memcpy(row, read_byte_indexes(s, s.width), static_cast<size_t>(s.width));
  else
    read_wide_indexes(s, reinterpret_cast<uint16_t*>(row), s.width);
}

// The signature and the logical screen, with the global colour map: the
// map's entries, 0 without one.
int read_screen(ReadContext& ctx, GifReader& s) {
  s.errors = ctx.errors;
  s.notes = nullptr;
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
  read_bytes(s, screen, sizeof screen);
  if (screen[6] != 0 && screen[6] != 49)
    ctx.errors->trace_at(1, "Warning: nonsquare pixels in input");
  return screen[4] & 0x80 ? read_color_map(s, screen[4]) : 0;
}

// The blocks up to the first image and its descriptor (left, top (ignored),
// width, height, flags), with its local colour map: that map's entries, 0
// without one.
int read_image_descriptor(ReadContext& ctx, GifReader& s, uint8_t (&descriptor)[9]) {
  for (;;) {
    const uint8_t c = read_byte(s);
    if (c == ',') break;
    if (c == ';') ctx.errors->fail("Too few images in GIF file");
    if (c == '!') {
      ctx.errors->args[0] = read_byte(s);
      ctx.errors->trace_at(1, "Ignoring GIF extension block of type 0x%02x");
      skip_sub_blocks(s);
    } else {
      ctx.errors->args[0] = c;
      ctx.errors->trace_at(1, "Bogus input char 0x%02x, ignoring");
    }
  }
  read_bytes(s, descriptor, sizeof descriptor);
  return descriptor[8] & 0x80 ? read_color_map(s, descriptor[8]) : 0;
}

void gif_open_input(ReadContext& ctx) {
  GifReader& s = module_record<GifReader>(ctx);
  s.reading_ahead = false;
  read_screen(ctx, s);
  uint8_t descriptor[9];
  read_image_descriptor(ctx, s, descriptor);
  const int32_t width = descriptor[4] | (descriptor[5] << 8);
  const int32_t height = descriptor[6] | (descriptor[7] << 8);
  const uint8_t flags = descriptor[8];

  const uint8_t code_size = read_byte(s);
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
  s.map_bytes = choose_palette_rows();
  if (s.index_bytes == 2) s.wide_indexes.resize(static_cast<size_t>(width));

  ctx.components = 3;
  ctx.color_space = ColorSpace::RGB;
  ctx.width = width;
  ctx.height = height;
  ctx.precision = 8;
  s.width = width;
  reader_opened(ctx, "\nGIF ==> JPEG\n");
  if (!s.interlaced && RowsAhead::worth_it(ctx.in_file, width, height)) {
    s.reading_ahead =
        s.ahead.start(static_cast<size_t>(width) * s.index_bytes, height, make_row_ahead, &s);
  }
}

void gif_read_row(ReadContext& ctx, RowBuffers rows) {
  GifReader& s = module_record<GifReader>(ctx);
  if (s.reading_ahead) {
    map_indexes(s, s.ahead.take(*ctx.errors), rows);
  } else if (s.index_bytes == 1) {
    s.map_bytes(s.color_map, read_byte_indexes(s, ctx.width), rows, ctx.width);
  } else {
    read_wide_indexes(s, s.wide_indexes.data(), ctx.width);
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
      std::memcpy(stored, read_byte_indexes(s, ctx.width), static_cast<size_t>(ctx.width));
    } else {
      read_wide_indexes(s, s.wide_indexes.data(), ctx.width);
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
    s.map_bytes(s.color_map, stored, rows, ctx.width);
  } else {
    for (int32_t x = 0; x < ctx.width; ++x)
      s.wide_indexes[x] = static_cast<uint16_t>(stored[2 * x] | (stored[2 * x + 1] << 8));
    map_row(s, s.wide_indexes.data(), rows, ctx.width);
  }
}

void gif_close_input(ReadContext& ctx) {
  GifReader& s = module_record<GifReader>(ctx);
  s.ahead.stop();
  release_image_buffer(s.image);
  s.input.release();
  s.history = {};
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
