// The decoding run: libjpeg reads the file, the viewer's hooks take over the
// inverse DCT and colour conversion, and the output module receives the rows
// as planar batches. With -f the rows go through the run's stages instead
// (viewer/run_stages.h): the library decodes at the scale the fit asks for,
// the fit takes its scanlines as they are, and the colours are mapped after
// the fit, not by the library.
#include "viewer/decode_run.h"

#include <optional>

#include "common/jpeg_messages.h"
#include "common/memory_limit.h"
#include "viewer/core/batch_memory.h"
#include "viewer/core/interleave.h"
#include "viewer/core/progress.h"
#include "viewer/core/row_sink.h"
#include "viewer/fast_path.h"
#include "viewer/fit/jpeg_fit.h"
#include "viewer/jpeg_source.h"
#include "viewer/run_stages.h"
#include "viewer/select_output_module.h"

namespace {

ColorSpace source_space_of(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return ColorSpace::Grayscale;
    case JCS_YCbCr: return ColorSpace::YCbCr;
    case JCS_RGB: return ColorSpace::RGB;
    case JCS_CMYK:
    case JCS_YCCK: return ColorSpace::CMYK;
    default: return ColorSpace::Unknown;
  }
}

J_COLOR_SPACE library_space_of(ColorSpace space) {
  switch (space) {
    case ColorSpace::Grayscale: return JCS_GRAYSCALE;
    case ColorSpace::CMYK: return JCS_CMYK;
    default: return JCS_RGB;
  }
}

// The library's state goes when the run ends. A failure normally ends the
// process, but where fail unwinds instead (the fuzz targets) the memory of
// the run must still be given back.
struct LibraryRelease {
  jpeg_decompress_struct& cinfo;
  DecodeContext& ctx;
  ~LibraryRelease() {
    jpeg_destroy_decompress(&cinfo);
    ctx.jpeg = nullptr;
  }
};

// Progressive and multi-scan files are decoded whole into coefficient
// arrays before the first row comes out; the module's own whole-image
// store counts with them.
void check_coefficient_memory(const DecodeContext& ctx, jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return;
  check_full_image(reinterpret_cast<j_common_ptr>(&cinfo),
                   ctx.full_image_bytes + coefficient_bytes(cinfo.comp_info, cinfo.num_components,
                                                            cinfo.image_width, cinfo.image_height));
}

// A file may come to its end marker before every component has had a scan.
// The library would show such a component as flat gray; it is a picture
// that is not there (and the inverse DCT has no quantization table for it).
void check_every_component_scanned(DecodeContext& ctx, const jpeg_decompress_struct& cinfo) {
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    if (cinfo.comp_info[ci].quant_table != nullptr) continue;
    ctx.errors->args[0] = static_cast<int16_t>(cinfo.comp_info[ci].component_id);
    ctx.errors->fail("Corrupt JPEG data: no scan of component %d");
  }
}

// The rest of the file, once: from the run's end, or from a display that
// ends the program in its close_output.
void finish_input(DecodeContext& ctx) {
  ctx.finish_input = nullptr;
  jpeg_finish_decompress(ctx.jpeg);
}

// Plane rows start on 64-byte boundaries, which the vector stores like.
size_t plane_stride(JDIMENSION width) { return (static_cast<size_t>(width) + 63) & ~size_t{63}; }

// What the library is asked for, from the options and the module's
// selection step.
void set_decoding_parameters(DecodeContext& ctx, jpeg_decompress_struct& cinfo) {
  ctx.two_pass_map = false;  // colour mapping is always single-pass
  cinfo.out_color_space = library_space_of(ctx.output_space);
  cinfo.quantize_colors = ctx.map_colors ? TRUE : FALSE;
  cinfo.desired_number_of_colors = ctx.wanted_colors;
  cinfo.dither_mode = ctx.dither ? JDITHER_FS : JDITHER_NONE;
  cinfo.two_pass_quantize = FALSE;
  cinfo.do_block_smoothing = ctx.smooth_blocks ? TRUE : FALSE;
  cinfo.do_fancy_upsampling = TRUE;  // the merged upsampler would bypass our conversion
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.output_gamma = ctx.gamma;
}

// -f, once the header is read: the library's scaling set, and the plan,
// or nothing where the picture is upright and already inside the screen.
std::optional<PictureFitPlan> plan_jpeg_fit(DecodeContext& ctx, jpeg_decompress_struct& cinfo) {
  if (!ctx.settings.fit_to_screen) return std::nullopt;
  const JpegFit fit = jpeg_plan_fit(&cinfo, monitor_pixel_shape());
  std::optional<PictureFitPlan> plan = plan_picture_fit({ctx.width, ctx.height}, fit.orientation);
  if (plan) trace_picture_fit(ctx, *plan, fit.eighths);
  return plan;
}

// The set-up, up to the module's open_output (and set_colormap): the
// headers, the module's selection, the library's start with the viewer's
// steps in place. A fitted picture's module is opened by its stages.
std::optional<PictureFitPlan> start_decoding(DecodeContext& ctx, jpeg_decompress_struct& cinfo) {
  attach_jpeg_source(&cinfo, ctx.in_file);
  watch_arithmetic_data(&cinfo);
  if (ctx.settings.fit_to_screen) jpeg_keep_exif(&cinfo);
  jpeg_read_header(&cinfo, TRUE);

  ctx.source_space = source_space_of(cinfo.jpeg_color_space);
  ctx.width = static_cast<int32_t>(cinfo.image_width);
  ctx.height = static_cast<int32_t>(cinfo.image_height);
  ctx.precision = static_cast<int16_t>(cinfo.data_precision);
  const std::optional<PictureFitPlan> fit = plan_jpeg_fit(ctx, cinfo);
  if (fit) {
    ctx.width = fit->fitted.width;
    ctx.height = fit->fitted.height;
  }

  select_output_module(ctx);
  set_decoding_parameters(ctx, cinfo);
  if (fit) cinfo.quantize_colors = FALSE;

  check_coefficient_memory(ctx, cinfo);
  jpeg_start_decompress(&cinfo);
  check_every_component_scanned(ctx, cinfo);  // a multi-scan file is read whole by now
  install_decoding_hooks(&cinfo, ctx.settings.fast_path);

  ctx.converted_components = static_cast<int16_t>(cinfo.out_color_components);
  ctx.delivered_components = static_cast<int16_t>(cinfo.output_components);
  if (fit) {
    if (ctx.map_colors) ctx.delivered_components = 1;
    return fit;
  }

  ctx.module->open_output(ctx);
  if (ctx.map_colors)
    ctx.module->set_colormap(ctx, static_cast<int16_t>(cinfo.actual_number_of_colors),
                            ColorMap{cinfo.colormap});
  return fit;
}

// The rows of one batch: where the library writes them (scanlines) and the
// planes the module is handed.
struct BatchRows {
  int batch_rows = 0;  // 8 x the largest vertical sampling factor
  int components = 0;
  JDIMENSION width = 0;
  JSAMPARRAY planes[4] = {};
  JSAMPARRAY scanlines = nullptr;
  bool deinterleave = false;  // the library's rows are pixels, not planes
  std::optional<BatchMemory> plane_memory;
};

void make_batch_rows(jpeg_decompress_struct& cinfo, BatchRows& b) {
  b.batch_rows = DCTSIZE * cinfo.max_v_samp_factor;
  b.components = cinfo.output_components;
  b.width = cinfo.output_width;
  const int batch_rows = b.batch_rows;
  const size_t stride = plane_stride(b.width);
  const bool planar = b.components == 3 && write_planes(&cinfo, stride * batch_rows);
  if (planar) {
    // The fast converter writes the planes itself, each batch_rows rows of
    // plane_stride bytes, one after the other.
    b.plane_memory.emplace(3 * stride * batch_rows);
    JSAMPLE* data = b.plane_memory->data();
    if (data == nullptr) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    for (int c = 0; c < 3; ++c) {
      b.planes[c] = static_cast<JSAMPARRAY>((*cinfo.mem->alloc_small)(
          reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, batch_rows * sizeof(JSAMPROW)));
      for (int r = 0; r < batch_rows; ++r) b.planes[c][r] = data + (c * batch_rows + r) * stride;
    }
    b.scanlines = b.planes[0];
  } else {
    // The library hands out interleaved rows; the modules take planes.
    b.scanlines = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             b.width * b.components, batch_rows);
    for (int c = 0; c < b.components; ++c)
      b.planes[c] = b.components == 1 ? b.scanlines
                                      : (*cinfo.mem->alloc_sarray)(
                                            reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                            b.width, batch_rows);
  }
  b.deinterleave = !planar && b.components > 1;
}

// The next batch from the library, as planes; the number of its rows.
int read_batch(jpeg_decompress_struct& cinfo, const BatchRows& b) {
  int rows = 0;
  while (rows < b.batch_rows && cinfo.output_scanline < cinfo.output_height)
    rows += jpeg_read_scanlines(&cinfo, b.scanlines + rows, b.batch_rows - rows);
  if (!b.deinterleave) return rows;
  for (int r = 0; r < rows; ++r) {
    const JSAMPLE* in = b.scanlines[r];
    if (b.components == 3) {
      deinterleave3(in, b.planes[0][r], b.planes[1][r], b.planes[2][r], b.width);
      continue;
    }
    for (int c = 0; c < b.components; ++c) {
      JSAMPLE* out = b.planes[c][r];
      for (JDIMENSION x = 0; x < b.width; ++x) out[x] = in[x * b.components + c];
    }
  }
  return rows;
}

// The row loop: every batch to the next stage, top to bottom. The library
// maps the colours itself (it has made its map by now), so the next stage
// is the module.
void deliver_rows(jpeg_decompress_struct& cinfo, const RowSink& sink) {
  BatchRows b;
  make_batch_rows(cinfo, b);
  RowBatch batch{};
  for (int c = 0; c < b.components; ++c) batch.component[c] = b.planes[c];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int rows = read_batch(cinfo, b);
    sink.write_rows(sink.target, static_cast<int16_t>(rows), batch);
  }
}

// A fitted picture's rows: the library's scanlines, pixels side by side,
// to the stages as they are.
void deliver_fitted_rows(jpeg_decompress_struct& cinfo, RunStages& stages) {
  const int batch_rows = DCTSIZE * cinfo.max_v_samp_factor;
  JSAMPARRAY scanlines = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                    JPOOL_IMAGE,
                                                    cinfo.output_width * cinfo.output_components,
                                                    batch_rows);
  while (cinfo.output_scanline < cinfo.output_height) {
    int rows = 0;
    while (rows < batch_rows && cinfo.output_scanline < cinfo.output_height)
      rows += jpeg_read_scanlines(&cinfo, scanlines + rows, batch_rows - rows);
    run_stages_write_pixels(stages, static_cast<int16_t>(rows), scanlines);
  }
}

}  // namespace

void decode_run(DecodeContext& ctx) {
  jpeg_decompress_struct cinfo;
  JpegMessages messages;
  cinfo.err = attach_jpeg_messages(messages, *ctx.errors, ctx.errors->verbosity);
  jpeg_create_decompress(&cinfo);
  LibraryRelease release{cinfo, ctx};
  limit_library_memory(reinterpret_cast<j_common_ptr>(&cinfo));
  ctx.jpeg = &cinfo;

  const std::optional<PictureFitPlan> fit = start_decoding(ctx, cinfo);
  if (fit) {
    RunStages& stages = run_stages_open(
        ctx, fit, {static_cast<int32_t>(cinfo.output_width), static_cast<int32_t>(cinfo.output_height)});
    deliver_fitted_rows(cinfo, stages);
    all_rows_decoded(&cinfo);
    run_stages_close(ctx, stages);
  } else {
    deliver_rows(cinfo, module_sink(ctx));
    // Only now is it certain that an end of file met in the last scan's data
    // lost nothing; the picture is whole without its end marker.
    all_rows_decoded(&cinfo);
  }

  ctx.finish_input = finish_input;
  ctx.module->close_output(ctx);
  progress_end(ctx);
  if (ctx.finish_input != nullptr) ctx.finish_input(ctx);
}
