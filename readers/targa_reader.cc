// The Targa reader, an input module of both programs. open_input checks the 18-byte
// header, skips the identification field, reads the colour map and picks
// how a stored row is read (plain or run-length) and how it is converted
// (by image type and pixel size). A stored row is read whole into bytes as
// the file holds them and converted whole into the caller's planes.
//
// Top-down files are read row by row. A bottom-up file, the format's
// default, is served from its last stored row up: from a regular file the
// rows are read where they lie, from the end back (a run-length file is
// first walked through once to find where each row's packets begin); from
// a pipe the whole image is read into an ImageBuffer on the first row
// request. A large bottom-up picture from a regular file has its stored
// rows read and unpacked on a thread of its own, rows ahead of the
// program (rows_ahead.h). Every byte the image needs must be in the
// file: one missing ends the run with "Premature EOF in Targa file", for a
// bottom-up file before its first row.
#include "readers/targa_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/work_threads.h"
#include "readers/core/image_buffer.h"
#include "readers/core/read_context.h"
#include "readers/block_input.h"
#include "readers/raw_rows.h"
#include "readers/rows_ahead.h"
#include "readers/rows_from_end.h"
#include "readers/targa_packets.h"
#include "readers/targa_row_index.h"

namespace {

void targa_open_input(ReadContext& ctx);
void targa_close_input(ReadContext& ctx);
InputModule& make_record(ReadContext& ctx);

}  // namespace

void install_targa_reader(ReadContext& ctx) {
  InputModule& reader = make_record(ctx);
  reader.open_input = targa_open_input;
  reader.close_input = targa_close_input;
}

namespace {

using targa::ByteSpan;
using targa::PacketState;
using targa::unpack_row;

struct TargaReader;
// One stored row of the file, width pixels of pixel_bytes bytes.
using StoredRowReader = const uint8_t* (*)(ReadContext& ctx, TargaReader& s);
// A stored row's bytes into planar rows.
using RowConversion = void (*)(const TargaReader& s, const uint8_t* stored, RowBuffers rows,
                               int32_t width);

struct TargaReader : InputModule {
  int16_t pixel_bytes;
  size_t row_bytes;
  StoredRowReader read_stored;
  RowConversion convert;

  RawRowReader plain_rows;  // plain files, read on
  BlockInput packets;       // run-length files, read on
  PacketState state;
  std::vector<uint8_t> stored;  // the row the packets decode into

  // Bottom-up files from a regular file: the stored rows where they lie,
  // and for run-length files where the packets stand as each row begins.
  SeekableInput file;
  uint64_t data_start;  // where the pixel data begin in the file
  RowsFromEnd rows_from_end;
  std::vector<PacketState> row_states;
  TargaRowFinder finder;  // a large file's rows, found on several threads

  // Red, green and blue rows. An index is one byte, so 256 entries hold
  // every index a file can give; those past the file's map are black.
  uint8_t color_map[3][256];

  int16_t components;
  ImageBuffer image;  // bottom-up files from a pipe: components rows per stored row
  int32_t current_row;

  // Where a missing byte is told: the run's reporter, or while rows are
  // made ahead, the notes of the row being made.
  ErrorReporter* errors;
  RowNotes* notes;
  bool packed;
  int32_t width, height;
  // Last, so that the thread has stopped before anything it uses goes.
  RowsAhead ahead;
};

InputModule& make_record(ReadContext& ctx) { return make_module_record<TargaReader>(ctx); }

// 5-bit channels of 16-bit pixels to 8 bits: floor(i * 255 / 31).
constexpr std::array<uint8_t, 32> kFiveToEight = [] {
  std::array<uint8_t, 32> table{};
  for (int i = 0; i < 32; ++i) table[i] = static_cast<uint8_t>(i * 255 / 31);
  return table;
}();

// --- Bytes and stored rows ----------------------------------------------------

[[noreturn]] void premature_eof(ReadContext& ctx) {
  ctx.errors->fail("Premature EOF in Targa file");
}

[[noreturn]] void premature_eof(const TargaReader& s) {
  if (s.notes != nullptr) s.notes->fail("Premature EOF in Targa file");
  s.errors->fail("Premature EOF in Targa file");
}

uint8_t read_byte(ReadContext& ctx) {
  const int c = std::getc(ctx.in_file);
  if (c == EOF) premature_eof(ctx);
  return static_cast<uint8_t>(c);
}

const uint8_t* read_plain_row(ReadContext& ctx, TargaReader& s) {
  return s.plain_rows.next(ctx);
}

const uint8_t* read_packed_row(ReadContext& ctx, TargaReader& s) {
  if (!unpack_row<true>(s.state, s.packets, s.pixel_bytes, s.stored.data(), ctx.width))
    premature_eof(ctx);
  return s.stored.data();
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

void targa_preload(ReadContext& ctx, RowBuffers rows);
void targa_index_plain_rows(ReadContext& ctx, RowBuffers rows);
void targa_index_packed_rows(ReadContext& ctx, RowBuffers rows);
void targa_read_row(ReadContext& ctx, RowBuffers rows);
void make_row_ahead(void* record, uint8_t* row, RowNotes& notes);
void targa_take_row_ahead(ReadContext& ctx, RowBuffers rows);

[[noreturn]] void unsupported(ReadContext& ctx) {
  ctx.errors->fail("Invalid or unsupported Targa file");
}

void targa_open_input(ReadContext& ctx) {
  TargaReader& s = module_record<TargaReader>(ctx);
  uint8_t header[18];
  if (std::fread(header, 1, sizeof header, ctx.in_file) != sizeof header)
    ctx.errors->fail("Unexpected end of file");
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
  const bool bottom_up = (descriptor & 0x20) == 0;
  const bool from_file = bottom_up && s.file.open(ctx.in_file);
  if (!bottom_up) {
    s.read_row = targa_read_row;
  } else if (from_file) {
    s.read_row = packed ? targa_index_packed_rows : targa_index_plain_rows;
  } else {
    s.image = request_image_buffer(ctx, height * s.components, width);
    s.read_row = targa_preload;
  }

  for (int i = 0; i < id_length; ++i) read_byte(ctx);

  std::memset(s.color_map, 0, sizeof s.color_map);
  if (map_length != 0) {
    if (map_length > 256 || first_index != 0) ctx.errors->fail("Colormap too large");
    if (map_entry_bits != 24) ctx.errors->fail("Unsupported Targa colormap format");
    for (int i = 0; i < map_length; ++i) {
      s.color_map[2][i] = read_byte(ctx);
      s.color_map[1][i] = read_byte(ctx);
      s.color_map[0][i] = read_byte(ctx);
    }
  } else if (map_type == 1) {
    unsupported(ctx);
  }

  s.row_bytes = static_cast<size_t>(width) * s.pixel_bytes;
  if (from_file) s.data_start = s.file.position();
  if (packed) {
    s.read_stored = read_packed_row;
    s.state = PacketState{};
    s.stored.assign(s.row_bytes + 16, 0);  // room for the copies of unpack_row
    s.packets.start(ctx.in_file);
  } else {
    s.read_stored = read_plain_row;
    s.plain_rows.start(height, s.row_bytes, "Premature EOF in Targa file");
  }

  ctx.components = s.components;
  ctx.color_space = s.components == 1 ? ColorSpace::Grayscale : ColorSpace::RGB;
  ctx.width = width;
  ctx.height = height;
  ctx.precision = 8;
  reader_opened(ctx, "\nTARGA ==> JPEG\n");
  s.errors = ctx.errors;
  s.notes = nullptr;
  s.packed = packed;
  s.width = width;
  s.height = height;
  s.current_row = 0;
  if (from_file && RowsAhead::worth_it(ctx.in_file, width, height) &&
      s.ahead.start(s.row_bytes, height, make_row_ahead, &s))
    s.read_row = targa_take_row_ahead;
}

void targa_read_row(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  s.convert(s, s.read_stored(ctx, s), rows, ctx.width);
}

// --- Bottom-up files ---------------------------------------------------------

// From the store: the stored rows in the file's order, served last first.
void targa_serve_row(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  const int32_t stored = ctx.height - 1 - s.current_row++;
  for (int c = 0; c < s.components; ++c)
    std::memcpy(rows[c], s.image.row(stored * s.components + c), ctx.width);
}

// Runs once, on the first row request: reads every stored row, the bottom
// one first, then hands the reading over to the row server.
void targa_preload(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  for (int32_t r = 0; r < ctx.height; ++r)
    s.convert(s, s.read_stored(ctx, s), s.image.rows + r * s.components, ctx.width);
  s.read_row = targa_serve_row;
  s.current_row = 0;
  targa_serve_row(ctx, rows);
}

// From a regular file, plain: the stored rows lie one after the other.
void index_plain(TargaReader& s) {
  std::vector<uint64_t> offsets(static_cast<size_t>(s.height) + 1);
  for (size_t r = 0; r < offsets.size(); ++r) offsets[r] = s.data_start + r * s.row_bytes;
  s.rows_from_end.start(s.file, std::move(offsets));
}

const uint8_t* plain_row(TargaReader& s, int32_t stored) {
  const uint8_t* bytes = s.rows_from_end.row(stored);
  if (bytes == nullptr) premature_eof(s);
  return bytes;
}

void targa_serve_plain_row(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  s.convert(s, plain_row(s, ctx.height - 1 - s.current_row++), rows, ctx.width);
}

void targa_index_plain_rows(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  // The last row is read first, so a file that is too short fails now.
  index_plain(s);
  s.read_row = targa_serve_plain_row;
  s.current_row = 0;
  targa_serve_plain_row(ctx, rows);
}

// From a regular file, run-length: each row decoded from its own bytes,
// into to (with room for 16 bytes more).
void packed_row(TargaReader& s, int32_t stored, uint8_t* to) {
  while (stored < s.finder.rows_known_from()) {
    if (!s.finder.find_earlier_rows({s.rows_from_end.offsets(), s.row_states})) premature_eof(s);
    s.rows_from_end.rows_known_from(s.finder.rows_known_from());
  }
  const uint8_t* bytes = s.rows_from_end.row(stored);
  if (bytes == nullptr) premature_eof(s);
  ByteSpan span{bytes, bytes + s.rows_from_end.row_size(stored)};
  PacketState state = s.row_states[static_cast<size_t>(stored)];
  if (!unpack_row<true>(state, span, s.pixel_bytes, to, s.width)) premature_eof(s);
}

void targa_serve_packed_row(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  packed_row(s, ctx.height - 1 - s.current_row++, s.stored.data());
  s.convert(s, s.stored.data(), rows, ctx.width);
}

// A file of a few megabytes and more has its packets walked through on
// several threads (targa_row_index.h), in segments of at least this many
// bytes each (the last one then split in four).
constexpr uint64_t kLeastSegmentBytes = 1 << 20;
constexpr int kMostIndexSegments = 8;

// Walks through the packets of every row (a file that ends early fails
// here, before any row is served), noting where each row's bytes begin and
// how its first packet stands.
void index_packed(TargaReader& s) {
  const uint64_t data_bytes = s.file.size() - std::min(s.file.size(), s.data_start);
  const auto segments = static_cast<int>(
      std::min<uint64_t>(work_thread_count(kMostIndexSegments), data_bytes / kLeastSegmentBytes));
  std::vector<uint64_t> found;
  if (s.finder.start({s.file.fd(), s.data_start, s.pixel_bytes, s.width, s.height}, segments,
                     {found, s.row_states})) {
    // The rows are found as packed_row asks for them, the last first: a
    // file that ends early still fails before any row is served.
    s.rows_from_end.start(s.file, std::move(found));
    s.rows_from_end.rows_known_from(s.height);
    return;
  }
  const size_t height = static_cast<size_t>(s.height);
  std::vector<uint64_t> offsets(height + 1);
  s.row_states.resize(height);
  for (size_t r = 0; r < height; ++r) {
    offsets[r] = s.data_start + s.packets.taken();
    s.row_states[r] = s.state;
    if (!unpack_row<false>(s.state, s.packets, s.pixel_bytes, nullptr, s.width))
      premature_eof(s);
  }
  offsets[height] = s.data_start + s.packets.taken();
  s.packets.release();
  s.rows_from_end.start(s.file, std::move(offsets));
}

// Runs once, on the first row request.
void targa_index_packed_rows(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  index_packed(s);
  s.read_row = targa_serve_packed_row;
  s.current_row = 0;
  targa_serve_packed_row(ctx, rows);
}

// On the thread that makes rows ahead: the stored rows, last first, the
// first call indexing them as the first request does.
void make_row_ahead(void* record, uint8_t* row, RowNotes& notes) {
  TargaReader& s = *static_cast<TargaReader*>(record);
  s.notes = &notes;
  if (s.current_row == 0) {
    if (s.packed)
      index_packed(s);
    else
      index_plain(s);
  }
  const int32_t stored = s.height - 1 - s.current_row++;
  if (s.packed)
    packed_row(s, stored, row);
  else
    std::memcpy(row, plain_row(s, stored), s.row_bytes);
}

void targa_take_row_ahead(ReadContext& ctx, RowBuffers rows) {
  TargaReader& s = module_record<TargaReader>(ctx);
  s.convert(s, s.ahead.take(*ctx.errors), rows, ctx.width);
}

void targa_close_input(ReadContext& ctx) {
  TargaReader& s = module_record<TargaReader>(ctx);
  s.ahead.stop();
  release_image_buffer(s.image);
  s.plain_rows.release();
  s.packets.release();
  s.rows_from_end.release();
  s.row_states = {};
  s.finder.release();
  s.stored = {};
}

}  // namespace
