// pxv -f's path for a JPEG, whole, as a program of its own until the
// viewer's run takes it: the EXIF orientation kept, the scaled decoding
// with the viewer's hooks, the stage that resamples and turns the rows,
// and the fitted picture written as PPM/PGM. The benchmarks time and
// measure it; the monitor's pixel shape comes from the platform
// (PC98_ASPECT), as it will for pxv.
//
//   fit_jpeg [-K] [-w workers] in.jpg out.ppm
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/jpeg_messages.h"
#include "common/run_arena.h"
#include "platform/pc98/monitor_shape.h"
#include "viewer/core/interleave.h"
#include "viewer/fast_path.h"
#include "viewer/fit/band_queue.h"
#include "viewer/fit/jpeg_fit.h"
#include "viewer/fit/picture_fit.h"
#include "viewer/jpeg_source.h"

namespace {

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s [-K] [-w workers] in.jpg out.ppm\n", program);
  return 2;
}

struct PnmOutput {
  std::FILE* file;
  int32_t width;
  int16_t components;
  std::vector<uint8_t> row;
};

void write_fitted_rows(void* target, int16_t count, const RowBatch& rows) {
  PnmOutput& out = *static_cast<PnmOutput*>(target);
  const uint32_t width = static_cast<uint32_t>(out.width);
  for (int r = 0; r < count; ++r) {
    const uint8_t* row = rows.component[0][r];
    if (out.components == 3) {
      interleave3(rows.component[0][r], rows.component[1][r], rows.component[2][r],
                  out.row.data(), width);
      row = out.row.data();
    }
    std::fwrite(row, 1, width * out.components, out.file);
  }
}

// The library's rows go to the stage as they are, pixels side by side.
void decode_rows(jpeg_decompress_struct& cinfo, PictureFit& fit) {
  const int batch_rows = DCTSIZE * cinfo.max_v_samp_factor;
  JSAMPARRAY scanlines = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                    cinfo.output_width * cinfo.output_components, batch_rows);
  while (cinfo.output_scanline < cinfo.output_height) {
    int rows = 0;
    while (rows < batch_rows && cinfo.output_scanline < cinfo.output_height)
      rows += jpeg_read_scanlines(&cinfo, scanlines + rows, batch_rows - rows);
    fit_write_pixels(fit, static_cast<int16_t>(rows), scanlines);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int16_t workers = band_workers_available();
  int16_t fast_path = 1;  // -K: 0, as pxv's settings have it
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "-K") == 0) {
      fast_path = 0;
    } else if (std::strcmp(argv[arg], "-w") == 0 && arg + 1 < argc) {
      workers = static_cast<int16_t>(std::atoi(argv[++arg]));
    } else {
      return usage(argv[0]);
    }
  }
  if (argc - arg != 2) return usage(argv[0]);
  std::FILE* in = std::fopen(argv[arg], "rb");
  std::FILE* out = in ? std::fopen(argv[arg + 1], "wb") : nullptr;
  if (!in || !out) {
    std::fprintf(stderr, "%s: can't open %s\n", argv[0], in ? argv[arg + 1] : argv[arg]);
    return 2;
  }
  ErrorReporter errors;
  JpegMessages messages;
  jpeg_decompress_struct cinfo;
  cinfo.err = attach_jpeg_messages(messages, errors, 0);
  jpeg_create_decompress(&cinfo);
  attach_jpeg_source(&cinfo, in);
  jpeg_keep_exif(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
    errors.fail("A CMYK picture has no PPM");
  const JpegFit plan = jpeg_plan_fit(&cinfo, pc98::monitor_has_tall_pixels() ? tall_pixels : square_pixels);
  cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  install_decoding_hooks(&cinfo, fast_path);

  const int16_t components = static_cast<int16_t>(cinfo.output_components);
  PnmOutput pnm{out, plan.fitted.width, components,
                std::vector<uint8_t>(static_cast<size_t>(plan.fitted.width) * 3)};
  std::fprintf(out, "%s\n%d %d\n255\n", components == 1 ? "P5" : "P6", plan.fitted.width,
               plan.fitted.height);
  RunArena arena;
  PictureFit& fit = fit_open(arena, errors,
                             {plan.decoded, components, true, plan.orientation, plan.fitted, workers},
                             {write_fitted_rows, &pnm});
  decode_rows(cinfo, fit);
  all_rows_decoded(&cinfo);
  fit_close(fit);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (std::fclose(out) != 0) errors.fail("Output file write error");
  return 0;
}
