// PNG output: libpng writes the signature and the header chunks; the image
// data are filtered as libpng filters them and deflated in chunks of rows
// on every core the process may use (parallel_deflate.h), which go out in
// IDAT chunks as soon as they and those before them are done, so memory
// stays flat in the height. Gray and RGB rows are stored as they are, 8 bits a
// sample. Colour-mapped rows keep their indexes: the palette is the
// library's colour map, and the header, which holds it, waits for
// set_colormap.
//
// libpng reports its errors by longjmp. Every call into it goes through
// with_png, a C-style frame with nothing to destroy, so that the jump
// lands where no C++ object is skipped; the message then ends the run
// through fail as any other.
#include "viewer/writers/png_writer.h"

#include <csetjmp>
#include <cstring>
#include <memory>

#include <png.h>
#include <zlib.h>

#include "common/work_threads.h"
#include "viewer/core/indexed_output.h"
#include "viewer/core/progress.h"
#include "viewer/core/row_packer.h"
#include "viewer/writers/output_file.h"
#include "viewer/writers/parallel_deflate.h"
#include "viewer/writers/png_filter.h"

namespace {

struct PngWriter : OutputModule {
  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, &info);
  }
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* out = nullptr;
  RowPacker packer;
  char message[160] = {};  // libpng's last error
  // What the step running under with_png works on.
  png_color palette[256] = {};
  int palette_size = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGB;
  png_uint_32 width = 0, height = 0;
  // The image data, after the header.
  PngRowForm rows;
  std::unique_ptr<ParallelDeflate> image_data;
  bool write_failed = false;
};

PngWriter& writer(DecodeContext& ctx) { return module_record<PngWriter>(ctx); }

void on_error(png_structp png, png_const_charp message) {
  auto* w = static_cast<PngWriter*>(png_get_error_ptr(png));
  std::strncpy(w->message, message, sizeof w->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// A short write is found at once, as the GIF writer finds it; what stdio
// still buffers is checked when the output closes.
void on_write(png_structp png, png_bytep bytes, size_t size) {
  auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (std::fwrite(bytes, 1, size, w->out) != size) png_error(png, "Output file write error");
}

void on_flush(png_structp) {}

// The steps under with_png: plain C calls on the record, no objects of
// their own.

void write_header(PngWriter& w) {
  png_set_IHDR(w.png, w.info, w.width, w.height, w.bit_depth, w.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (w.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(w.png, w.info, w.palette, w.palette_size);
  png_write_info(w.png, w.info);
}

// Runs step with libpng's error exit aimed here; false when it was taken.
bool with_png(PngWriter& w, void (*step)(PngWriter&)) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  step(w);
  return true;
}

void run(DecodeContext& ctx, void (*step)(PngWriter&)) {
  PngWriter& w = writer(ctx);
  if (!with_png(w, step)) ctx.errors->fail(w.message);
}

// --- The image data ----------------------------------------------------------

void put_be32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A piece of the deflated stream as one IDAT chunk; crc is the piece's.
bool write_idat(void* record, const uint8_t* bytes, size_t size, uint32_t crc) {
  auto& w = *static_cast<PngWriter*>(record);
  uint8_t head[8];
  put_be32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, "IDAT", 4);
  const uLong type_crc = crc32(0, head + 4, 4);
  uint8_t tail[4];
  put_be32(tail, static_cast<uint32_t>(crc32_combine(type_crc, crc, static_cast<z_off_t>(size))));
  w.write_failed = std::fwrite(head, 1, 8, w.out) != 8 || std::fwrite(bytes, 1, size, w.out) != size ||
                   std::fwrite(tail, 1, 4, w.out) != 4;
  return !w.write_failed;
}

// After the header: the rows' form, and the engine that deflates them with
// libpng's default settings (level 6; filtered data with the strategy for
// them) but for a window of 16 KiB rather than 32: a fifth less work, and
// files about as large as libpng's, photographs' a little smaller (their
// filtered rows gain little from matches further back, which cost more
// bits).
constexpr int kMostDeflateThreads = 256;

void start_image_data(DecodeContext& ctx, PngWriter& w) {
  const bool palette = w.color_type == PNG_COLOR_TYPE_PALETTE;
  w.rows = palette ? png_index_rows(ctx.width, static_cast<int16_t>(w.bit_depth))
                   : png_sample_rows(ctx.width, ctx.height, w.color_type == PNG_COLOR_TYPE_GRAY ? 1 : 3);
  DeflateRows form;
  form.rows = ctx.height;
  form.row_bytes = w.rows.row_bytes;
  form.coded_bytes = png_coded_bytes(w.rows);
  form.coder = png_code_row;
  form.coder_form = &w.rows;
  form.level = 6;
  form.window_bits = 14;
  form.strategy = w.rows.filters == png_filter_none ? Z_DEFAULT_STRATEGY : Z_FILTERED;
  w.image_data = std::make_unique<ParallelDeflate>(form, work_thread_count(kMostDeflateThreads),
                                                   DeflateSink{write_idat, &w});
}

[[noreturn]] void image_data_failed(DecodeContext& ctx) {
  ctx.errors->fail(writer(ctx).write_failed ? "Output file write error"
                                            : "Insufficient memory for PNG output");
}

// The operations are named png_writer_*: libpng's own functions take png_
// (png_write_rows is one of them).
void png_writer_open_output(DecodeContext& ctx) {
  PngWriter& w = writer(ctx);
  w.out = ctx.out_file;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_error, on_warning);
  if (w.png != nullptr) w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) ctx.errors->fail("Insufficient memory for PNG output");
  png_set_write_fn(w.png, &w, on_write, on_flush);
  w.width = static_cast<png_uint_32>(ctx.width);
  w.height = static_cast<png_uint_32>(ctx.height);
  if (!ctx.map_colors) {
    const bool gray = ctx.output_space == ColorSpace::Grayscale;
    w.color_type = gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
    w.packer.use_planes(ctx.width, gray ? one_sample : rgb_order);
    run(ctx, write_header);
    start_image_data(ctx, w);
  }
  progress_begin(ctx, "\r\nJPEG ==> PNG\r\n");
}

void png_writer_set_colormap(DecodeContext& ctx, int16_t colors, ColorMap map) {
  PngWriter& w = writer(ctx);
  const bool gray = ctx.output_space == ColorSpace::Grayscale;
  w.palette_size = colors;
  for (int i = 0; i < colors; ++i) {
    w.palette[i].red = map.component[0][i];
    w.palette[i].green = map.component[gray ? 0 : 1][i];
    w.palette[i].blue = map.component[gray ? 0 : 2][i];
  }
  w.bit_depth = colors <= 2 ? 1 : colors <= 4 ? 2 : colors <= 16 ? 4 : 8;
  w.color_type = PNG_COLOR_TYPE_PALETTE;
  w.packer.use_planes(ctx.width, one_sample);
  run(ctx, write_header);
  start_image_data(ctx, w);
}

void png_writer_write_rows(DecodeContext& ctx, int16_t count, const RowBatch& rows) {
  PngWriter& w = writer(ctx);
  const size_t bytes = w.packer.row_bytes();
  for (int r = 0; r < count; ++r) {
    std::memcpy(w.image_data->next_row(), w.packer.pack(rows, r), bytes);
    if (!w.image_data->put_row()) image_data_failed(ctx);
    progress_mark(ctx, r);
  }
}

void png_writer_close_output(DecodeContext& ctx) {
  PngWriter& w = writer(ctx);
  if (!w.image_data->finish()) image_data_failed(ctx);
  w.image_data.reset();
  static constexpr uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  if (std::fwrite(kEnd, 1, sizeof kEnd, w.out) != sizeof kEnd) image_data_failed(ctx);
  flush_output_file(ctx);
  png_destroy_write_struct(&w.png, &w.info);
}

}  // namespace

void select_png_writer(DecodeContext& ctx) {
  PngWriter& w = make_module_record<PngWriter>(ctx);
  w.open_output = png_writer_open_output;
  w.set_colormap = png_writer_set_colormap;
  w.write_rows = png_writer_write_rows;
  w.close_output = png_writer_close_output;
  require_gray_or_rgb(ctx, "PNG output must be grayscale or RGB");
  // A palette holds 256 entries at most: -q above 256 is lowered to 256,
  // as -G lowers it for colour pictures (so -N -q N and -G -q N map alike),
  // and for gray ones too, which -G leaves to the library to refuse.
  if (ctx.map_colors && ctx.wanted_colors > 256) ctx.wanted_colors = 256;
}
