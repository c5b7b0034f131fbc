// GIF output: the decoded rows, gray values or colour indexes, go pixel by
// pixel into an LZW compressor whose codes are packed into sub-blocks and
// written as each sub-block fills. RGB images arrive colour-mapped (the
// selection step asks libjpeg for it), so the header, which holds the
// colour table, waits for set_colormap; gray rows get a 256-entry gray
// table at once. A large picture is compressed on a thread of its own,
// behind the decoding: the rows pass to it through a ring of rows, and
// what it writes follows the header written before it starts.
#include "viewer/writers/gif_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "common/row_ring.h"
#include "common/work_threads.h"
#include "viewer/core/indexed_output.h"
#include "viewer/core/progress.h"
#include "viewer/writers/output_file.h"

namespace {

struct GifWriter : OutputModule {
  ~GifWriter() { stop_compressing(); }
  void stop_compressing() {
    rows.stop();
    compressing.reset();  // joins it
    no_stop_at_exit(this);
  }

  LzwCompressor lzw;
  // The compressor's own thread, for a large picture where the process
  // may use more than one core.
  bool behind = false;
  RowRing rows;
  int32_t rows_given = 0;
  std::atomic<bool> write_failed{false};
  std::unique_ptr<WorkThread> compressing;
};

// Below this many pixels a picture is over before a thread would pay.
constexpr int64_t kLeastPixels = 512 * 1024;
constexpr size_t kRingBytes = 2 * 1024 * 1024;

LzwCompressor& compressor(DecodeContext& ctx) { return module_record<GifWriter>(ctx).lzw; }

void put_le16(uint8_t*& p, uint32_t value) {
  *p++ = static_cast<uint8_t>(value);
  *p++ = static_cast<uint8_t>(value >> 8);
}

// map is null for gray rows, which index the gray table directly.
void gif_header(DecodeContext& ctx, int n, const ColorMap* map) {
  if (n > 256) ctx.errors->fail("GIF can only handle 256 colors");
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  const int min_code_size = bits < 2 ? 2 : bits;

  // Screen descriptor, table of at most 256 entries, image descriptor.
  uint8_t header[13 + 3 * 256 + 11];
  uint8_t* p = header;
  for (char c : {'G', 'I', 'F', '8', '7', 'a'}) *p++ = static_cast<uint8_t>(c);
  // The 16-bit fields take the low half of the 32-bit sizes.
  put_le16(p, static_cast<uint32_t>(ctx.width));
  put_le16(p, static_cast<uint32_t>(ctx.height));
  *p++ = static_cast<uint8_t>(0x80 + (bits - 1) * 16 + (bits - 1));
  *p++ = 0;
  *p++ = 0;
  const bool gray = ctx.output_space == ColorSpace::Grayscale;
  for (int i = 0; i < (1 << bits); ++i, p += 3) {
    if (i >= n) {
      p[0] = p[1] = p[2] = 0;
    } else if (map == nullptr) {
      p[0] = p[1] = p[2] = static_cast<uint8_t>(i);
    } else if (gray) {
      p[0] = p[1] = p[2] = map->component[0][i];
    } else {
      p[0] = map->component[0][i];
      p[1] = map->component[1][i];
      p[2] = map->component[2][i];
    }
  }
  *p++ = ',';
  put_le16(p, 0);
  put_le16(p, 0);
  put_le16(p, static_cast<uint32_t>(ctx.width));
  put_le16(p, static_cast<uint32_t>(ctx.height));
  *p++ = 0;
  *p++ = static_cast<uint8_t>(min_code_size);
  std::fwrite(header, 1, static_cast<size_t>(p - header), ctx.out_file);

  lzw_start(compressor(ctx), min_code_size + 1);
}

void gif_open_output(DecodeContext& ctx) {
  if (ctx.delivered_components != 1) ctx.errors->fail("GIF output got confused");
  lzw_open(compressor(ctx), ctx.out_file, *ctx.errors);
  if (!ctx.map_colors) gif_header(ctx, 256, nullptr);
  progress_begin(ctx, "\r\nJPEG ==> GIF\r\n");
}

void gif_set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  gif_header(ctx, colors, &map);
}

// The compressor's thread: the rows as they come, until the last or a
// write that fails.
void compress_rows(GifWriter& w, int32_t width) {
  while (const uint8_t* row = w.rows.take()) {
    lzw_pixels(w.lzw, row, width);
    if (w.lzw.write_failed) {
      w.write_failed = true;
      w.rows.stop();
      return;
    }
  }
}

// Without a thread (the system would start none) the rows are compressed
// as they come, as for a small picture.
void start_compressing(DecodeContext& ctx, GifWriter& w) {
  w.lzw.errors = nullptr;
  w.rows.open(static_cast<size_t>(ctx.width), kRingBytes);
  w.compressing = std::make_unique<WorkThread>([&w, width = ctx.width] { compress_rows(w, width); });
  w.behind = w.compressing->started();
  if (w.behind)
    stop_at_exit([](void* self) { static_cast<GifWriter*>(self)->stop_compressing(); }, &w);
  else
    w.lzw.errors = ctx.errors;
}

[[noreturn]] void write_error(DecodeContext& ctx) { ctx.errors->fail("Output file write error"); }

void gif_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  GifWriter& w = module_record<GifWriter>(ctx);
  if (!w.behind && w.rows_given == 0 && work_thread_count(2) > 1 &&
      int64_t{ctx.width} * ctx.height >= kLeastPixels)
    start_compressing(ctx, w);
  for (int r = 0; r < count; ++r) {
    if (w.behind) {
      uint8_t* room = w.rows.room();
      if (room == nullptr || w.write_failed) write_error(ctx);
      std::memcpy(room, rows.component[0][r], static_cast<size_t>(ctx.width));
      w.rows.give(++w.rows_given == ctx.height);
    } else {
      ++w.rows_given;
      lzw_pixels(w.lzw, rows.component[0][r], ctx.width);
    }
    progress_mark(ctx, r);
  }
}

void gif_close_output(DecodeContext& ctx) {
  GifWriter& w = module_record<GifWriter>(ctx);
  LzwCompressor& lzw = w.lzw;
  if (w.behind) {
    w.compressing.reset();  // joins it
    no_stop_at_exit(&w);
    if (w.write_failed) write_error(ctx);
    lzw.errors = ctx.errors;
  }
  lzw_finish(lzw);
  std::fputc(0, ctx.out_file);
  std::fputc(';', ctx.out_file);
  flush_output_file(ctx);
  lzw_close(lzw);
}

// The compressor's inner steps, in the order a pixel passes through them.

void block_flush(LzwCompressor& lzw) {
  if (lzw.block_length == 0) return;
  lzw.block[0] = static_cast<uint8_t>(lzw.block_length);
  const size_t size = lzw.block_length + 1u;
  if (std::fwrite(lzw.block, 1, size, lzw.out) != size) {
    if (lzw.errors != nullptr) lzw.errors->fail("Output file write error");
    lzw.write_failed = true;
  }
  lzw.block_length = 0;
}

inline void block_byte(LzwCompressor& lzw, uint8_t b) {
  lzw.block[++lzw.block_length] = b;
  if (lzw.block_length == 255) block_flush(lzw);
}

inline void lzw_emit(LzwCompressor& lzw, uint16_t code) {
  // At most 7 bits wait in the buffer, so 7 + 12 bits always fit, and at
  // most two whole bytes come out: both are stored, and the count says
  // how many of them are real.
  const uint32_t bits = lzw.bit_buffer | uint32_t{code} << lzw.bit_count;
  const int total = lzw.bit_count + lzw.code_width;
  lzw.block[lzw.block_length + 1] = static_cast<uint8_t>(bits);
  lzw.block[lzw.block_length + 2] = static_cast<uint8_t>(bits >> 8);
  const int whole = total >> 3;
  lzw.block_length += static_cast<uint16_t>(whole);
  lzw.bit_buffer = bits >> (8 * whole);
  lzw.bit_count = static_cast<uint16_t>(total & 7);
  if (lzw.block_length >= 255) {
    const uint8_t spill = lzw.block[256];
    const uint16_t spilled = lzw.block_length - 255;
    lzw.block_length = 255;
    block_flush(lzw);
    lzw.block[1] = spill;
    lzw.block_length = spilled;
  }
  // Widen only after packing, and before the caller adds its new string:
  // that is the moment a decoder, one string behind, widens too.
  if (lzw.next_code > lzw.width_limit) {
    ++lzw.code_width;
    lzw.width_limit = lzw.code_width == 12 ? 4096 : (1u << lzw.code_width) - 1;
  }
}

void empty_table(LzwCompressor& lzw) {
  for (uint32_t i : lzw.filled) {
    if (i & 0x80000000u)
      lzw.pairs[i & 0xFFFF] = 0;
    else
      lzw.slots[i] = 0;
  }
  lzw.filled.clear();
}

constexpr uint32_t string_key(uint16_t prefix, uint8_t b) { return uint32_t{prefix} << 8 | b; }

// Fibonacci hashing: the key's bits spread over the slot number.
inline uint32_t first_slot(uint32_t key) {
  return (key * 0x9E3779B1u) >> (32 - LzwCompressor::table_bits);
}

// The code of the string (prefix, b), or 0 with i at the empty slot that
// the new string is to take.
inline uint16_t find_string(const LzwCompressor& lzw, uint16_t prefix, uint8_t b, uint32_t& i) {
  constexpr uint32_t mask = LzwCompressor::table_size - 1;
  const uint32_t* const slots = lzw.slots.data();
  const uint32_t key = string_key(prefix, b);
  if (prefix < 256) {
    i = key | 0x80000000u;  // marks the pair table for new_string
    return lzw.pairs[key];
  }
  // At most 4094 strings in 16384 slots: an empty slot is always there.
  for (i = first_slot(key);; i = (i + 1) & mask) {
    const uint32_t slot = slots[i];
    if (slot == 0) return 0;
    if ((slot & 0xFFFFF) == key) return static_cast<uint16_t>(slot >> 20);
  }
}

// prefix_code followed by b is not in the table: emit prefix_code, then
// add the string in slot i, or start afresh when the code space is full.
void new_string(LzwCompressor& lzw, uint8_t b, uint32_t i) {
  lzw_emit(lzw, lzw.prefix_code);
  if (lzw.next_code < 4096) {
    if (i & 0x80000000u)
      lzw.pairs[i & 0xFFFF] = lzw.next_code++;
    else
      lzw.slots[i] = string_key(lzw.prefix_code, b) | uint32_t{lzw.next_code++} << 20;
    lzw.filled.push_back(i);
  } else {
    // The clear code still goes out at 12 bits, the width the decoder is
    // reading at.
    empty_table(lzw);
    lzw.next_code = lzw.clear_code + 2;
    lzw_emit(lzw, lzw.clear_code);
    lzw.code_width = lzw.start_width;
    lzw.width_limit = (1u << lzw.start_width) - 1;
  }
  lzw.prefix_code = b;
}

}  // namespace

void select_gif_writer(DecodeContext& ctx) {
  GifWriter& w = make_module_record<GifWriter>(ctx);
  w.open_output = gif_open_output;
  w.set_colormap = gif_set_colormap;
  w.write_rows = gif_write_rows;
  w.close_output = gif_close_output;
  require_indexed_output(ctx, "GIF output must be grayscale or RGB");
}

void lzw_open(LzwCompressor& lzw, std::FILE* out, ErrorReporter& errors) {
  lzw.out = out;
  lzw.errors = &errors;
  lzw.write_failed = false;
  lzw.slots.assign(LzwCompressor::table_size, 0);
  lzw.pairs.assign(256 * 256, 0);
  lzw.filled.clear();
  lzw.filled.reserve(4096);
}

void lzw_close(LzwCompressor& lzw) {
  lzw.slots = {};
  lzw.pairs = {};
  lzw.filled = {};
}

void lzw_start(LzwCompressor& lzw, int start_width) {
  lzw.start_width = lzw.code_width = static_cast<uint16_t>(start_width);
  lzw.width_limit = static_cast<uint16_t>((1u << start_width) - 1);
  lzw.clear_code = static_cast<uint16_t>(1u << (start_width - 1));
  lzw.end_code = lzw.clear_code + 1;
  lzw.next_code = lzw.clear_code + 2;
  lzw.have_prefix = false;
  lzw.block_length = 0;
  lzw.bit_buffer = 0;
  lzw.bit_count = 0;
  empty_table(lzw);
  lzw_emit(lzw, lzw.clear_code);
}

void lzw_pixel(LzwCompressor& lzw, uint8_t b) { lzw_pixels(lzw, &b, 1); }

void lzw_pixels(LzwCompressor& lzw, const uint8_t* pixels, int32_t count) {
  int32_t x = 0;
  if (count > 0 && !lzw.have_prefix) {
    lzw.prefix_code = pixels[x++];
    lzw.have_prefix = true;
  }
  // The string matched so far stays in a register while it grows; the
  // record is written back only when a string is new.
  uint16_t prefix = lzw.prefix_code;
  for (; x < count; ++x) {
    const uint8_t b = pixels[x];
    uint32_t i;
    const uint16_t code = find_string(lzw, prefix, b, i);
    if (code != 0) {
      prefix = code;
    } else {
      lzw.prefix_code = prefix;
      new_string(lzw, b, i);
      prefix = b;
    }
  }
  lzw.prefix_code = prefix;
}

void lzw_finish(LzwCompressor& lzw) {
  if (lzw.have_prefix) lzw_emit(lzw, lzw.prefix_code);
  lzw_emit(lzw, lzw.end_code);
  if (lzw.bit_count > 0) block_byte(lzw, static_cast<uint8_t>(lzw.bit_buffer));
  block_flush(lzw);
}
