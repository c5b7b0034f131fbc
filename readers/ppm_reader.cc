// PPM/PGM input. Gray files become one Grayscale component, colour files
// three RGB ones. Samples are rescaled to 0..255 through a table unless
// maxval is 255. Raw files hold one byte per sample up to maxval 255 and two
// above it, most significant first, as netpbm writes them.
#include "readers/ppm_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "readers/core/read_context.h"
#include "readers/raw_rows.h"

namespace {

constexpr uint32_t number_limit = 0x7FFFFFFF;
constexpr uint32_t largest_maxval = 65535;  // what a PNM header may say

// read_row depends on how scale and maxval were left by ppm_open_input; raw_rows is started for
// the raw formats alone.
struct PpmReader : InputModule {
  uint32_t maxval = 0;
  // maxval + 1 entries, and at least 256 so that any raw byte has one:
  // samples above maxval become 255. Empty when maxval is 255.
  std::vector<uint8_t> scale;
  RawRowReader raw_rows;
};

void skip_comment(std::FILE* in) {
  // An int, so that EOF stays distinct from a data byte of 0xFF. A comment cut off by the end of
  // the file ends here too, and the caller meets EOF at its next read.
  int c;
  do c = std::getc(in);
  while (c != '\n' && c != EOF);
}

uint8_t text_sample(ReadContext& ctx, const PpmReader& ppm) {
  const uint32_t v = read_ppm_number(ctx);
  // Tested before the lookup, since the text may hold numbers far beyond the table's last entry.
  if (v > ppm.maxval) return 255;
  return ppm.scale.empty() ? static_cast<uint8_t>(v) : ppm.scale[v];
}

void ppm_read_text_gray(ReadContext& ctx, RowBuffers rows) {
  const PpmReader& ppm = module_record<PpmReader>(ctx);
  for (int32_t x = 0; x < ctx.width; ++x) rows[0][x] = text_sample(ctx, ppm);
}

void ppm_read_text_rgb(ReadContext& ctx, RowBuffers rows) {
  const PpmReader& ppm = module_record<PpmReader>(ctx);
  // Each call takes the next number from the file, so the loops must run in file order: red, green
  // and blue of one pixel, then the next pixel. Line ends in the text carry no meaning.
  for (int32_t x = 0; x < ctx.width; ++x)
    for (int c = 0; c < 3; ++c) rows[c][x] = text_sample(ctx, ppm);
}

void ppm_read_raw_direct(ReadContext& ctx, RowBuffers rows) {
  const uint8_t* raw = module_record<PpmReader>(ctx).raw_rows.next(ctx);
  if (ctx.components == 1)
    std::memcpy(rows[0], raw, static_cast<size_t>(ctx.width));
  else
    split_rgb(raw, rows, ctx.width);
}

void ppm_read_raw_scaled(ReadContext& ctx, RowBuffers rows) {
  PpmReader& ppm = module_record<PpmReader>(ctx);
  const uint8_t* raw = ppm.raw_rows.next(ctx);
  const uint8_t* scale = ppm.scale.data();
  // The index needs no check: the table has an entry for every byte value, even when maxval is 1.
  for (int32_t x = 0; x < ctx.width; ++x)
    for (int c = 0; c < ctx.components; ++c) rows[c][x] = scale[*raw++];
}

// Two bytes per sample, most significant first.
void ppm_read_raw_wide(ReadContext& ctx, RowBuffers rows) {
  PpmReader& ppm = module_record<PpmReader>(ctx);
  const uint8_t* raw = ppm.raw_rows.next(ctx);
  for (int32_t x = 0; x < ctx.width; ++x)
    for (int c = 0; c < ctx.components; ++c, raw += 2) {
      const uint32_t v = static_cast<uint32_t>(raw[0] << 8 | raw[1]);
      // With a maxval of 1000 the table ends at index 1000 while v can reach 65535, so larger
      // samples must not get to the lookup.
      rows[c][x] = v > ppm.maxval ? 255 : ppm.scale[v];
    }
}

// Needs maxval from 1 to 65535: zero would divide by zero, and at the upper end the product still
// fits 32 bits. Adding half of maxval rounds to nearest: with maxval 100, sample 50 gives (12750 +
// 50) / 100 = 128.
void build_scale_table(PpmReader& ppm) {
  const uint32_t maxval = ppm.maxval;
  ppm.scale.assign(std::max<uint32_t>(maxval + 1, 256), 255);
  for (uint32_t i = 0; i <= maxval; ++i)
    ppm.scale[i] = static_cast<uint8_t>((i * 255 + maxval / 2) / maxval);
}

void ppm_open_input(ReadContext& ctx) {
  PpmReader& ppm = module_record<PpmReader>(ctx);
  ErrorReporter& reporter = *ctx.errors;
  if (std::getc(ctx.in_file) != 'P') reporter.fail("Not a PPM file");
  // Judged only after the three numbers, so a file with another letter and a broken header ends
  // with the number routine's message.
  const int letter = std::getc(ctx.in_file);
  const uint32_t width = read_ppm_number(ctx);
  const uint32_t height = read_ppm_number(ctx);
  // Just one character after the digits is dropped, which leaves a raw file at its first sample
  // byte.
  ppm.maxval = read_ppm_number(ctx);

  bool text;
  switch (letter) {
    case '2': text = true; ctx.components = 1; break;
    case '3': text = true; ctx.components = 3; break;
    case '5': text = false; ctx.components = 1; break;
    case '6': text = false; ctx.components = 3; break;
    default: reporter.fail("Not a PPM file");
  }
  ctx.color_space = ctx.components == 1 ? ColorSpace::Grayscale : ColorSpace::RGB;
  // Must come before the table is built, which divides by maxval and takes its size from it.
  if (width == 0 || height == 0 || ppm.maxval == 0 || ppm.maxval > largest_maxval)
    reporter.fail("Not a PPM file");

  if (ppm.maxval != 255) build_scale_table(ppm);
  if (text)
    ppm.read_row = ctx.components == 1 ? ppm_read_text_gray : ppm_read_text_rgb;
  else if (ppm.maxval > 255)
    ppm.read_row = ppm_read_raw_wide;
  else
    ppm.read_row = ppm.scale.empty() ? ppm_read_raw_direct : ppm_read_raw_scaled;

  ctx.width = static_cast<int32_t>(width);
  ctx.height = static_cast<int32_t>(height);
  ctx.precision = 8;
  // Widened to size_t before multiplying. A P6 row 640 wide with maxval 1023 takes 640 * 3 * 2 =
  // 3840 bytes.
  if (!text)
    ppm.raw_rows.start(ctx.height, size_t{width} * ctx.components * (ppm.maxval > 255 ? 2 : 1),
                       "Premature EOF in PPM file");
  reader_opened(ctx, "\nPPM ==> JPEG\n");
}

void ppm_close_input(ReadContext& ctx) {
  PpmReader& ppm = module_record<PpmReader>(ctx);
  ppm.scale = {};
  ppm.raw_rows.release();
}

}  // namespace

uint32_t read_ppm_number(ReadContext& ctx) {
  std::FILE* in = ctx.in_file;
  int c;
  for (;;) {
    c = std::getc(in);
    if (c == '#')
      skip_comment(in);  // counts as the line feed that ends it
    else if (c != ' ' && c != '\t' && c != '\n')
      break;
  }
  if (c == EOF) ctx.errors->fail("Premature EOF in PPM file");
  if (c < '0' || c > '9') ctx.errors->fail("Bogus data in PPM file");
  uint32_t value = 0;
  do {
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    // Tests before multiplying, so nothing wraps: 214748364 followed by 7 gives exactly the limit,
    // followed by 8 it is held there, and further digits leave it there.
    value = value > (number_limit - digit) / 10 ? number_limit : value * 10 + digit;
    c = std::getc(in);
  } while (c >= '0' && c <= '9');
  // The '#' is already consumed, so the rest of its comment must go now or the next call would
  // take it for data.
  if (c == '#') skip_comment(in);
  return value;
}

void install_ppm_reader(ReadContext& ctx) {
  PpmReader& ppm = make_module_record<PpmReader>(ctx);
  ppm.open_input = ppm_open_input;
  ppm.close_input = ppm_close_input;
}
