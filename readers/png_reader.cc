// The PNG reader, an input module of both programs. open_input checks the signature
// and has libpng read the header chunks and expand the pixels (palette to
// RGB, gray below 8 bits to 8, tRNS to an alpha channel), so every row comes
// as 1 to 4 channels of 8 or 16 bits; read_row converts one such row into
// the caller's planes. An interlaced file needs all seven passes before
// its first row is whole: it is read into an ImageBuffer on the first row
// request, and served from there.
//
// libpng reports an error by a longjmp back to the setjmp of the call that
// met it. All calls into libpng are made from the few functions marked
// below, which hold nothing that needs destroying (pointers and integers),
// so the jump skips no destructor; each returns false after an error, and
// its caller ends the run with libpng's message once out of them.
#include "readers/png_reader.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "common/memory_limit.h"
#include "readers/core/image_buffer.h"
#include "readers/core/read_context.h"
#include "readers/raw_rows.h"

namespace {

// The operations are named png_reader_*: libpng's own functions take png_
// (png_read_row is one of them).
void png_reader_open_input(ReadContext& ctx);
void png_reader_read_row(ReadContext& ctx, RowBuffers rows);
void png_reader_close_input(ReadContext& ctx);

struct PngReader;
// One row as libpng gives it into planar rows.
using RowConversion = void (*)(const uint8_t* row, RowBuffers rows, int32_t width);

struct PngReader : InputModule {
  ~PngReader() {
    counted = nullptr;  // the context may be going too
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
  }

  png_structp png;
  png_infop info;
  std::FILE* input;
  ErrorReporter* reporter;
  char message[256];  // libpng's last error, '%' doubled for the reporter
  // What libpng takes counts with the run's whole-image stores
  // (ctx.full_image_bytes); bound_reached once it asked for more.
  uint64_t* counted;
  bool bound_reached;

  // The rows after libpng's expansion.
  uint32_t width;
  uint32_t height;
  int channels;   // 1 gray, 2 gray and alpha, 3 RGB, 4 RGB and alpha
  int bit_depth;  // 8 or 16
  bool interlaced;
  size_t row_bytes;
  RowConversion convert;

  std::vector<uint8_t> row;  // one row, files that are not interlaced
  ImageBuffer image;         // interlaced files
  int32_t current_row;
};

// --- Within libpng's reach: no destructors here ---------------------------

// text into to, each '%' doubled: the reporter takes a printf format.
void copy_message(char* to, size_t size, const char* text) {
  size_t n = 0;
  for (; *text != '\0' && n + 2 < size; ++text) {
    if (*text == '%') to[n++] = '%';
    to[n++] = *text;
  }
  to[n] = '\0';
}

[[noreturn]] void on_error(png_structp png, png_const_charp text) {
  PngReader* r = static_cast<PngReader*>(png_get_error_ptr(png));
  copy_message(r->message, sizeof r->message, text);
  png_longjmp(png, 1);
}

// libpng's warnings (an ancillary chunk it drops, say) are the reader's
// level-1 warnings.
void on_warning(png_structp png, png_const_charp text) {
  PngReader* r = static_cast<PngReader*>(png_get_error_ptr(png));
  // A chunk libpng could not get memory for it would skip with a warning;
  // past the bound the run ends there.
  if (r->bound_reached) png_longjmp(png, 1);
  char escaped[256];
  copy_message(escaped, sizeof escaped, text);
  r->reporter->trace_at(1, escaped);
}

// libpng's memory, within the run's bound: a chunk that claims 2 GB is
// refused, not allocated.
png_voidp counted_malloc(png_structp png, png_alloc_size_t size) {
  PngReader* r = static_cast<PngReader*>(png_get_mem_ptr(png));
  void* block = counted_alloc(r->counted, size);
  if (block == nullptr) r->bound_reached = true;
  return block;
}

void counted_release(png_structp png, png_voidp block) {
  counted_free(static_cast<PngReader*>(png_get_mem_ptr(png))->counted, block);
}

void read_bytes(png_structp png, png_bytep data, size_t length) {
  PngReader* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, r->input) != length) png_error(png, "Premature EOF in PNG file");
}

// The chunks up to the pixels. The signature has been read and checked.
bool png_read_header(PngReader* r) {
  r->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, r, on_error, on_warning, r,
                                    counted_malloc, counted_release);
  if (r->png != nullptr) r->info = png_create_info_struct(r->png);
  if (r->png == nullptr || r->info == nullptr) {
    copy_message(r->message, sizeof r->message, "Insufficient memory for the PNG reader");
    return false;
  }
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_set_read_fn(r->png, r, read_bytes);
  png_set_sig_bytes(r->png, 8);
  png_read_info(r->png, r->info);
  return true;
}

// The header chunks, the expansion asked for, and the shape of the rows
// that come out of it.
bool png_begin(PngReader* r) {
  if (!png_read_header(r)) return false;
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_set_expand(r->png);
  r->interlaced = png_set_interlace_handling(r->png) > 1;
  png_read_update_info(r->png, r->info);
  r->width = png_get_image_width(r->png, r->info);
  r->height = png_get_image_height(r->png, r->info);
  r->channels = png_get_channels(r->png, r->info);
  r->bit_depth = png_get_bit_depth(r->png, r->info);
  r->row_bytes = png_get_rowbytes(r->png, r->info);
  return true;
}

bool png_next_row(PngReader* r, uint8_t* row) {
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_read_row(r->png, row, nullptr);
  return true;
}

bool png_whole_image(PngReader* r, uint8_t** rows) {
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_read_image(r->png, rows);
  return true;
}

// --- Samples ----------------------------------------------------------------

uint32_t sample16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }

// round(255 v / 65535)
uint8_t scaled(uint32_t v) { return static_cast<uint8_t>((v * 255 + 32767) / 65535); }

// c over white at alpha a: round(255 (c a + M (M - a)) / M^2); for M = 255
// that is round((c a + 255 (255 - a)) / 255).
uint8_t over_white8(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

uint8_t over_white16(uint32_t c, uint32_t a) {
  constexpr uint64_t max = 65535;
  const uint64_t cover = uint64_t{c} * a + max * (max - a);
  return static_cast<uint8_t>((255 * cover + max * max / 2) / (max * max));
}

// --- Row conversions --------------------------------------------------------

void gray8(const uint8_t* row, RowBuffers rows, int32_t width) {
  std::memcpy(rows[0], row, static_cast<size_t>(width));
}

void gray16(const uint8_t* row, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x) rows[0][x] = scaled(sample16(row + 2 * x));
}

void gray_alpha8(const uint8_t* row, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x) rows[0][x] = over_white8(row[2 * x], row[2 * x + 1]);
}

void gray_alpha16(const uint8_t* row, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 4)
    rows[0][x] = over_white16(sample16(row), sample16(row + 2));
}

void rgb8(const uint8_t* row, RowBuffers rows, int32_t width) { split_rgb(row, rows, width); }

void rgb16(const uint8_t* row, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 6)
    for (int c = 0; c < 3; ++c) rows[c][x] = scaled(sample16(row + 2 * c));
}

void rgb_alpha8(const uint8_t* row, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 4)
    for (int c = 0; c < 3; ++c) rows[c][x] = over_white8(row[c], row[3]);
}

void rgb_alpha16(const uint8_t* row, RowBuffers rows, int32_t width) {
  for (int32_t x = 0; x < width; ++x, row += 8) {
    const uint32_t alpha = sample16(row + 6);
    for (int c = 0; c < 3; ++c) rows[c][x] = over_white16(sample16(row + 2 * c), alpha);
  }
}

RowConversion conversion_for(int channels, int bit_depth) {
  const bool wide = bit_depth == 16;
  switch (channels) {
    case 1: return wide ? gray16 : gray8;
    case 2: return wide ? gray_alpha16 : gray_alpha8;
    case 3: return wide ? rgb16 : rgb8;
    case 4: return wide ? rgb_alpha16 : rgb_alpha8;
    default: return nullptr;
  }
}

// --- Operations -------------------------------------------------------------

[[noreturn]] void libpng_failed(ReadContext& ctx, const PngReader& r) {
  if (r.bound_reached) refuse_full_image(*ctx.errors);
  ctx.errors->fail(r.message);
}

void png_reader_load_image(ReadContext& ctx, RowBuffers rows);

// The reader on ctx's file, past the signature.
void png_reader_start(ReadContext& ctx, PngReader& r) {
  r.input = ctx.in_file;
  r.reporter = ctx.errors;
  r.counted = ctx.full_image_bytes;
  r.bound_reached = false;
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, ctx.in_file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0)
    ctx.errors->fail("Not a PNG file");
}

void png_reader_open_input(ReadContext& ctx) {
  PngReader& r = module_record<PngReader>(ctx);
  png_reader_start(ctx, r);
  if (!png_begin(&r) || r.bound_reached) libpng_failed(ctx, r);
  // After png_set_expand libpng gives 8 or 16 bits, 1 to 4 channels.
  r.convert = r.bit_depth == 8 || r.bit_depth == 16 ? conversion_for(r.channels, r.bit_depth)
                                                    : nullptr;
  if (r.convert == nullptr) ctx.errors->fail("Unsupported PNG pixel layout");

  ctx.components = r.channels <= 2 ? 1 : 3;
  ctx.color_space = ctx.components == 1 ? ColorSpace::Grayscale : ColorSpace::RGB;
  ctx.width = static_cast<int32_t>(std::min<uint32_t>(r.width, INT32_MAX));
  ctx.height = static_cast<int32_t>(std::min<uint32_t>(r.height, INT32_MAX));
  ctx.precision = 8;
  // A size the library cannot take is refused with the bar, before any
  // buffer for it is sought.
  const bool usable = r.width <= JPEG_MAX_DIMENSION && r.height <= JPEG_MAX_DIMENSION;
  r.image = ImageBuffer{};
  if (r.interlaced && usable) {
    r.image = request_image_buffer(ctx, ctx.height, static_cast<int32_t>(r.row_bytes));
    r.read_row = png_reader_load_image;
  }
  reader_opened(ctx, "\nPNG ==> JPEG\n");
  if (!r.interlaced) r.row.resize(r.row_bytes);
}

void png_reader_read_row(ReadContext& ctx, RowBuffers rows) {
  PngReader& r = module_record<PngReader>(ctx);
  if (!png_next_row(&r, r.row.data()) || r.bound_reached) libpng_failed(ctx, r);
  r.convert(r.row.data(), rows, ctx.width);
}

void png_reader_serve_row(ReadContext& ctx, RowBuffers rows) {
  PngReader& r = module_record<PngReader>(ctx);
  r.convert(r.image.row(r.current_row++), rows, ctx.width);
}

// Runs once, on the first row request: all passes of the interlaced file
// into the store, then the reading goes over to the row server.
void png_reader_load_image(ReadContext& ctx, RowBuffers rows) {
  PngReader& r = module_record<PngReader>(ctx);
  if (!png_whole_image(&r, r.image.rows) || r.bound_reached) libpng_failed(ctx, r);
  r.read_row = png_reader_serve_row;
  r.current_row = 0;
  png_reader_serve_row(ctx, rows);
}

void png_reader_close_input(ReadContext& ctx) {
  PngReader& r = module_record<PngReader>(ctx);
  release_image_buffer(r.image);
  r.row = {};
  // libpng's structures go with the record: after a failure they are
  // still there for the arena to end.
}

}  // namespace

void install_png_reader(ReadContext& ctx) {
  PngReader& reader = make_module_record<PngReader>(ctx);
  reader.open_input = png_reader_open_input;
  reader.read_row = png_reader_read_row;
  reader.close_input = png_reader_close_input;
}

FilePalette read_png_palette(ReadContext& ctx) {
  PngReader& r = make_module_record<PngReader>(ctx);
  png_reader_start(ctx, r);
  if (!png_read_header(&r) || r.bound_reached) libpng_failed(ctx, r);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(r.png, r.info, &colors, &count) == 0) count = 0;
  FilePalette palette(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) palette[i] = {colors[i].red, colors[i].green, colors[i].blue};
  return palette;
}
