// The decoding run: libjpeg reads the file, the viewer's hooks take over the
// inverse DCT and colour conversion, and the output module receives the rows
// as planar batches.
#include "viewer/decode_run.h"

#include <optional>

#include "common/jpeg_messages.h"
#include "common/memory_limit.h"
#include "viewer/core/batch_memory.h"
#include "viewer/core/interleave.h"
#include "viewer/fast_path.h"
#include "viewer/jpeg_source.h"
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

}  // namespace

void decode_run(DecodeContext& ctx) {
  jpeg_decompress_struct cinfo;
  JpegMessages messages;
  cinfo.err = attach_jpeg_messages(messages, *ctx.errors, ctx.errors->verbosity);
  jpeg_create_decompress(&cinfo);
  LibraryRelease release{cinfo, ctx};
  limit_library_memory(reinterpret_cast<j_common_ptr>(&cinfo));
  ctx.jpeg = &cinfo;
  attach_jpeg_source(&cinfo, ctx.in_file);
  watch_arithmetic_data(&cinfo);
  jpeg_read_header(&cinfo, TRUE);

  ctx.source_space = source_space_of(cinfo.jpeg_color_space);
  ctx.width = static_cast<int32_t>(cinfo.image_width);
  ctx.height = static_cast<int32_t>(cinfo.image_height);
  ctx.precision = static_cast<int16_t>(cinfo.data_precision);

  select_output_module(ctx);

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

  check_coefficient_memory(ctx, cinfo);
  jpeg_start_decompress(&cinfo);
  check_every_component_scanned(ctx, cinfo);  // a multi-scan file is read whole by now
  install_decoding_hooks(&cinfo);

  ctx.converted_components = static_cast<int16_t>(cinfo.out_color_components);
  ctx.delivered_components = static_cast<int16_t>(cinfo.output_components);

  ctx.module->open_output(ctx);
  if (ctx.map_colors)
    ctx.module->set_colormap(ctx, static_cast<int16_t>(cinfo.actual_number_of_colors),
                            ColorMap{cinfo.colormap});

  const int batch_rows = DCTSIZE * cinfo.max_v_samp_factor;
  const int components = cinfo.output_components;
  const JDIMENSION width = cinfo.output_width;
  JSAMPARRAY planes[4] = {};
  JSAMPARRAY scanlines = nullptr;  // the rows handed to the library
  const bool planar = components == 3 && write_planes(&cinfo, plane_stride(width) * batch_rows);
  std::optional<BatchMemory> plane_memory;
  if (planar) {
    // The fast converter writes the planes itself, each batch_rows rows of
    // plane_stride bytes, one after the other.
    const size_t stride = plane_stride(width);
    plane_memory.emplace(3 * stride * batch_rows);
    JSAMPLE* data = plane_memory->data();
    if (data == nullptr) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    for (int c = 0; c < 3; ++c) {
      planes[c] = static_cast<JSAMPARRAY>((*cinfo.mem->alloc_small)(
          reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, batch_rows * sizeof(JSAMPROW)));
      for (int r = 0; r < batch_rows; ++r) planes[c][r] = data + (c * batch_rows + r) * stride;
    }
    scanlines = planes[0];
  } else {
    // The library hands out interleaved rows; the modules take planes.
    scanlines = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                           width * components, batch_rows);
    for (int c = 0; c < components; ++c)
      planes[c] = components == 1 ? scanlines
                                  : (*cinfo.mem->alloc_sarray)(
                                        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                        width, batch_rows);
  }
  RowBatch batch{};
  for (int c = 0; c < components; ++c) batch.component[c] = planes[c];
  const bool deinterleave = !planar && components > 1;

  while (cinfo.output_scanline < cinfo.output_height) {
    int rows = 0;
    while (rows < batch_rows && cinfo.output_scanline < cinfo.output_height)
      rows += jpeg_read_scanlines(&cinfo, scanlines + rows, batch_rows - rows);
    if (deinterleave) {
      for (int r = 0; r < rows; ++r) {
        const JSAMPLE* in = scanlines[r];
        if (components == 3) {
          deinterleave3(in, planes[0][r], planes[1][r], planes[2][r], width);
          continue;
        }
        for (int c = 0; c < components; ++c) {
          JSAMPLE* out = planes[c][r];
          for (JDIMENSION x = 0; x < width; ++x) out[x] = in[x * components + c];
        }
      }
    }
    ctx.module->write_rows(ctx, static_cast<int16_t>(rows), batch);
  }
  // Only now is it certain that an end of file met in the last scan's data
  // lost nothing; the picture is whole without its end marker.
  all_rows_decoded(&cinfo);

  ctx.finish_input = finish_input;
  ctx.module->close_output(ctx);
  if (ctx.finish_input != nullptr) ctx.finish_input(ctx);
}
