// The MAG reader, an input module of both programs, around the MAG decoder
// (mag_decoder.h), which reads the file front to back and keeps only the
// rows a copy can reach. Its faults end the run with its message. A large
// picture from a regular file is decoded on a thread of its own, rows
// ahead of the program (rows_ahead.h).
#include "readers/mag_reader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/jpeg_messages.h"
#include "common/memory_limit.h"
#include "readers/core/read_context.h"
#include "readers/mag_decoder.h"
#include "readers/palette_rows.h"
#include "readers/rows_ahead.h"

namespace {

struct MagReader : InputModule {
  std::unique_ptr<StdioByteSource> source;
  std::unique_ptr<MagDecoder> decoder;
  uint32_t palette[256];  // red, green, blue in the low three bytes
  PaletteRows map_row;
  std::vector<uint8_t> indexes;  // the row decoded last
  const uint8_t* row;            // the row given last: indexes, or made ahead
  bool lines_200;
  bool repeat_pending;  // a 200-line picture's row still to be given again
  // Where the decoder's failures go: the run's reporter, or while rows are
  // made ahead, the notes of the row being made.
  ErrorReporter* errors;
  RowNotes* notes;
  bool reading_ahead;
  // Last, so that the thread has stopped before anything it uses goes.
  RowsAhead ahead;
};

// The decoder's messages are plain text; the reporter takes a format.
struct EscapedMessage {
  explicit EscapedMessage(const char* message) {
    size_t n = 0;
    for (; *message != '\0' && n + 2 < sizeof text; ++message) {
      if (*message == '%') text[n++] = '%';
      text[n++] = *message;
    }
    text[n] = '\0';
  }
  char text[512];
};

[[noreturn]] void decoder_failed(void* record, const char* message) {
  const EscapedMessage escaped(message);
  MagReader& s = *static_cast<MagReader*>(record);
  if (s.notes != nullptr) s.notes->fail(escaped.text);
  s.errors->fail(escaped.text);
}

// Where only the header is read (the palette of pxv -c), on the run's
// reporter.
[[noreturn]] void header_failed(void* errors, const char* message) {
  static_cast<ErrorReporter*>(errors)->fail(EscapedMessage(message).text);
}

// The next stored row's indexes, on the thread that makes rows ahead.
void make_row_ahead(void* record, uint8_t* row, RowNotes& notes) {
  MagReader& s = *static_cast<MagReader*>(record);
  s.notes = &notes;
  s.decoder->read_row(row);
}

void mag_open_input(ReadContext& ctx) {
  MagReader& s = module_record<MagReader>(ctx);
  s.errors = ctx.errors;
  s.notes = nullptr;
  s.reading_ahead = false;
  s.source = std::make_unique<StdioByteSource>(ctx.in_file);
  s.decoder = std::make_unique<MagDecoder>(*s.source, MagFailure{decoder_failed, &s});
  // A size neither program takes is refused from the header, in the
  // library's words, before the streams are read (they may be as large as
  // the bound allows). The streams the decoder holds whole count against
  // the run's bound with any other whole-image store (the coefficients of -o).
  s.decoder->open_header();
  const MagPicture& header = s.decoder->picture();
  if (header.width > JPEG_MAX_DIMENSION ||
      (header.lines_200 ? 2 * header.height : header.height) > JPEG_MAX_DIMENSION)
    fail_in_library_words(*ctx.errors, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  uint64_t& held = *ctx.full_image_bytes;
  s.decoder->open_streams(full_image_limit - std::min(held, full_image_limit));
  held += s.decoder->held_bytes();

  const MagPicture& picture = s.decoder->picture();
  for (int i = 0; i < 256; ++i)
    s.palette[i] = picture.palette[i][0] | picture.palette[i][1] << 8 |
                   static_cast<uint32_t>(picture.palette[i][2]) << 16;
  s.map_row = choose_palette_rows();
  s.lines_200 = picture.lines_200;
  s.repeat_pending = false;
  if (s.lines_200) ctx.errors->trace_at(1, "200-line MAG picture: each row is written twice");

  ctx.components = 3;
  ctx.color_space = ColorSpace::RGB;
  ctx.width = picture.width;
  ctx.height = picture.lines_200 ? 2 * picture.height : picture.height;
  ctx.precision = 8;
  reader_opened(ctx, "\nMAG ==> JPEG\n");
  s.indexes.resize(static_cast<size_t>(picture.width));
  if (RowsAhead::worth_it(ctx.in_file, picture.width, ctx.height))
    s.reading_ahead =
        s.ahead.start(static_cast<size_t>(picture.width), picture.height, make_row_ahead, &s);
}

void mag_read_row(ReadContext& ctx, RowBuffers rows) {
  MagReader& s = module_record<MagReader>(ctx);
  if (s.repeat_pending) {
    s.repeat_pending = false;
  } else {
    if (s.reading_ahead) {
      s.row = s.ahead.take(*ctx.errors);
    } else {
      s.decoder->read_row(s.indexes.data());
      s.row = s.indexes.data();
    }
    s.repeat_pending = s.lines_200;
  }
  s.map_row(s.palette, s.row, rows, ctx.width);
}

void mag_close_input(ReadContext& ctx) {
  MagReader& s = module_record<MagReader>(ctx);
  s.ahead.stop();
  s.decoder.reset();
  s.source.reset();
  s.indexes = {};
}

}  // namespace

void install_mag_reader(ReadContext& ctx) {
  MagReader& reader = make_module_record<MagReader>(ctx);
  reader.open_input = mag_open_input;
  reader.read_row = mag_read_row;
  reader.close_input = mag_close_input;
}

FilePalette read_mag_palette(ReadContext& ctx) {
  StdioByteSource source(ctx.in_file);
  MagDecoder decoder(source, MagFailure{header_failed, ctx.errors});
  decoder.open_header();
  const MagPicture& picture = decoder.picture();
  FilePalette palette(static_cast<size_t>(picture.colors));
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
  return palette;
}
