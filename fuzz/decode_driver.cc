#include "fuzz/decode_driver.h"

#include <cstdio>
#include <cstdlib>

#include "common/output_files.h"
#include "fuzz/fuzz_support.h"
#include "viewer/core/decode_context.h"
#include "viewer/decode_run.h"
#include "viewer/reader_run.h"
#include "viewer/select_source.h"

namespace {

// The size in the first frame header, found by walking the marker segments
// as the library does; false when there is none before the first scan.
bool frame_size(const uint8_t* p, size_t n, long& width, long& height) {
  size_t i = 2;  // past the start-of-image marker
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return false;
    const uint8_t marker = p[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;  // markers without a segment
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (i + 9 > n) return false;
      height = p[i + 5] << 8 | p[i + 6];
      width = p[i + 7] << 8 | p[i + 8];
      return true;
    }
    if (marker == 0xDA) return false;
    i += 2 + (p[i + 2] << 8 | p[i + 3]);
  }
  return false;
}

// The installed reader's own open_input, with the budget after it. One
// input at a time runs in a fuzzer's process.
void (*reader_open_input)(ReadContext&) = nullptr;

void open_within_budget(ReadContext& input) {
  reader_open_input(input);
  if (static_cast<long>(input.width) * input.height > fuzz_decode_budget) throw FuzzStop{};
}

// The source's run, as pxv's front end chooses it.
void run_source(DecodeContext& ctx, const uint8_t* file, size_t size) {
  ReadContext& reading = make_reading(ctx, "-");
  switch (select_source(ctx, reading).kind) {
    case SourceKind::jpeg: {
      long width = 0, height = 0;
      if (frame_size(file, size, width, height) && width * height > fuzz_decode_budget) return;
      decode_run(ctx);
      return;
    }
    case SourceKind::reader:
      reader_open_input = reading.module->open_input;
      reading.module->open_input = open_within_budget;
      reader_run(ctx, reading);
      return;
    case SourceKind::unrecognized: return;
  }
}

}  // namespace

void fuzz_decode(OutputKind kind, const uint8_t* data, size_t size) {
  InputBytes in(data, size);
  const uint8_t options = in.byte();
  ErrorReporter reporter;
  DecodeContext ctx;
  ctx.errors = &reporter;
  ViewerSettings& settings = ctx.settings;
  settings.output_kind = kind;
  settings.fast_path = options & 1 ? 0 : 1;
  if (options & 2) ctx.output_space = ColorSpace::Grayscale;
  ctx.smooth_blocks = (options & 4) != 0;
  ctx.dither = (options & 8) == 0;
  settings.fit_to_screen = (options & 16) != 0;
  reporter.verbosity = options & 32 ? 1 : 0;
  if (options & 64) {
    ctx.map_colors = true;
    ctx.wanted_colors = static_cast<int16_t>(in.le16());
  }
  settings.start_column = options & 128 ? static_cast<int16_t>(in.le16()) : 0;
  settings.no_key_wait = true;
  settings.no_page_flip = false;

  MemoryFile input(in.rest(), in.rest_size());
  ctx.in_file = input.get();
  if (!is_display_kind(kind)) {
    ctx.out_file = std::fopen("/dev/null", "wb");
    if (ctx.out_file == nullptr) std::abort();
    settings.output_name = scratch_dir() + "/out.q0";
  }
  try {
    run_source(ctx, in.rest(), in.rest_size());
  } catch (const FuzzStop&) {
  }
  discard_run_outputs();  // the header file of the raw RGB writers
  if (ctx.out_file) std::fclose(ctx.out_file);
}
