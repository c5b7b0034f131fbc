// The glue between the input modules and libjpeg. The library pulls nothing
// itself here: this loop asks the module for each row, one MCU row ahead of
// the compression, and hands complete MCU rows to the library, printing the
// progress mark of each as its compression starts. Colour rows stay planar
// as the modules deliver them; the library's colour converter is replaced
// by one that reads them so.
#include "encoder/encode_run.h"

#include <algorithm>
#include <cstdlib>

#include "common/jpeg_messages.h"
#include "common/memory_limit.h"
#include "common/progress_stream.h"
#include "encoder/core/input_progress.h"
#include "encoder/planar_color.h"

namespace {

// The library's compressor and its messages, in the run's arena. The
// library's memory goes with it, also when a failure ends the process in
// the middle of the run: encode_run's own release leaves nothing for the
// second one to do.
struct Compressor {
  jpeg_compress_struct cinfo;
  JpegMessages messages;
  ~Compressor() { jpeg_destroy_compress(&cinfo); }
};

// -I on colour input: scan i holds component i alone.
constexpr jpeg_scan_info separate_scans[MAX_COMPS_IN_SCAN] = {
    {1, {0}, 0, DCTSIZE2 - 1, 0, 0},
    {1, {1}, 0, DCTSIZE2 - 1, 0, 0},
    {1, {2}, 0, DCTSIZE2 - 1, 0, 0},
    {1, {3}, 0, DCTSIZE2 - 1, 0, 0},
};

// This build compresses images of several components in one interleaved
// scan only; the library's own table has no text for that refusal.
enum EncoderMessage { kSingleScanOnly = 1000 };
const char* const encoder_messages[] = {"Not implemented yet", nullptr};

J_COLOR_SPACE library_space_of(ColorSpace space) {
  switch (space) {
    case ColorSpace::Grayscale: return JCS_GRAYSCALE;
    case ColorSpace::RGB: return JCS_RGB;
    case ColorSpace::YCbCr: return JCS_YCbCr;
    case ColorSpace::CMYK: return JCS_CMYK;
    default: return JCS_UNKNOWN;
  }
}

// Runs right after open_input, before anything is written.
void finish_setup(EncodeContext& ctx, jpeg_compress_struct& cinfo) {
  if (ctx.input.color_space == ColorSpace::Grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  cinfo.write_JFIF_header = TRUE;
  cinfo.optimize_coding = ctx.optimize_huffman ? TRUE : FALSE;
  if (!ctx.interleaved && cinfo.num_components > 1) {
    // One scan per component, as -I asks; refused once the header is out.
    cinfo.scan_info = separate_scans;
    cinfo.num_scans = cinfo.num_components;
  }
}

// Optimised tables and separate scans make the library keep the whole
// image's coefficients, beside any whole-image store of the input module:
// both count against the bound, so the run is refused here, before the
// first row, rather than by the library's memory manager in the middle.
// A size past its limit is the library's to refuse.
void check_coefficient_memory(const EncodeContext& ctx, jpeg_compress_struct& cinfo) {
  if (!cinfo.optimize_coding && cinfo.scan_info == nullptr) return;
  if (cinfo.image_width > JPEG_MAX_DIMENSION || cinfo.image_height > JPEG_MAX_DIMENSION) return;
  check_full_image(reinterpret_cast<j_common_ptr>(&cinfo),
                   ctx.full_image_bytes + coefficient_bytes(cinfo.comp_info, cinfo.num_components,
                                                            cinfo.image_width, cinfo.image_height));
}

[[noreturn]] void refuse_separate_scans(jpeg_compress_struct& cinfo) {
  (*cinfo.dest->term_destination)(&cinfo);  // the header stays in the file
  ERREXIT(&cinfo, kSingleScanOnly);
  std::abort();  // not reached: error_exit ends the run
}

}  // namespace

void encoder_setup(EncodeContext& ctx) {
  Compressor& compressor = ctx.arena.make<Compressor>();
  jpeg_compress_struct& cinfo = compressor.cinfo;
  cinfo.err = attach_jpeg_messages(compressor.messages, *ctx.errors, 0);
  cinfo.err->addon_message_table = encoder_messages;
  cinfo.err->first_addon_message = kSingleScanOnly;
  cinfo.err->last_addon_message = kSingleScanOnly;
  jpeg_create_compress(&cinfo);
  limit_library_memory(reinterpret_cast<j_common_ptr>(&cinfo));
  ctx.jpeg = &cinfo;
  cinfo.in_color_space = JCS_RGB;  // the defaults need one; open_input sets the real one
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  set_quality(ctx, 75);
}

void set_quality(EncodeContext& ctx, int quality) {
  jpeg_set_quality(ctx.jpeg, quality, FALSE);
}

void encode_run(EncodeContext& ctx) {
  jpeg_compress_struct& cinfo = *ctx.jpeg;
  ReadContext& input = ctx.input;
  jpeg_stdio_dest(&cinfo, ctx.out_file);

  // The reader's title and the progress bar are pxc's: the reader announces
  // itself once it knows the picture.
  input.opened = {announce_input, &ctx};
  input.module->open_input(input);
  // A negative size becomes one far beyond the library's limit, which it
  // refuses with its own message.
  cinfo.image_width = static_cast<JDIMENSION>(input.width);
  cinfo.image_height = static_cast<JDIMENSION>(input.height);
  cinfo.input_components = input.components;
  cinfo.in_color_space = library_space_of(input.color_space);
  cinfo.data_precision = input.precision;
  finish_setup(ctx, cinfo);
  check_coefficient_memory(ctx, cinfo);

  jpeg_start_compress(&cinfo, TRUE);
  if (cinfo.comps_in_scan < cinfo.num_components) refuse_separate_scans(cinfo);

  if (cinfo.input_components > 1) {
    if (cinfo.in_color_space != JCS_RGB) ERREXIT(&cinfo, JERR_BAD_IN_COLORSPACE);
    cinfo.cconvert->color_convert = planar_rgb_ycc;
  }

  const JDIMENSION width = cinfo.image_width;
  const JDIMENSION height = cinfo.image_height;
  const int components = cinfo.input_components;
  const JDIMENSION group_rows = DCTSIZE * cinfo.max_v_samp_factor;  // one MCU row
  JSAMPARRAY groups[2];
  for (JSAMPARRAY& group : groups)
    group = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                       width * components, group_rows);

  // The module fills the library's rows itself: a colour row holds the
  // red, green and blue planes side by side (see planar_color.h).
  JDIMENSION rows_read = 0;
  auto read_group = [&](JSAMPARRAY group) {
    const JDIMENSION count = std::min(group_rows, height - rows_read);
    for (JDIMENSION r = 0; r < count; ++r) {
      uint8_t* planes[3] = {group[r], group[r] + width, group[r] + 2 * width};
      input.module->read_row(input, planes);
    }
    rows_read += count;
    return count;
  };

  int current = 0;
  JDIMENSION pending = read_group(groups[current]);
  while (pending > 0) {
    const JDIMENSION next = read_group(groups[1 - current]);
    input_progress_mark(ctx, static_cast<int32_t>(pending));
    // A terminal or a pipe would hold the marks until the end.
    progress_flush(ctx.settings.progress_shown);
    JDIMENSION done = 0;
    while (done < pending)
      done += jpeg_write_scanlines(&cinfo, groups[current] + done, pending - done);
    current = 1 - current;
    pending = next;
  }

  jpeg_finish_compress(&cinfo);
  input_progress_end(ctx);
  input.module->close_input(input);
  jpeg_destroy_compress(&cinfo);
  ctx.jpeg = nullptr;
}
