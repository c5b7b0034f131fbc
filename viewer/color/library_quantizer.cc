/*
 * Runs a libjpeg decompressor over a JPEG held in memory and swaps two of its steps, so that the
 * caller's rows reach the one-pass quantizer. quantizer_open builds the header, attaches the data
 * source, sets the parameters and starts decompression; only then does it replace the steps. From
 * there each quantizer_map_rows call makes the library pull rows through copy_picture_rows from
 * the feed. The callbacks find their shared state through client_data.
 */
#include "viewer/color/library_quantizer.h"

#include <cstring>
#include <vector>

#include "common/jpeg_messages.h"
#include "common/memory_limit.h"

// cinfo points at the messages and source members, and source points into header or zeros, so the
// object must stay where it was made; hence no copying.
class LibraryQuantizer {
 public:
  jpeg_decompress_struct cinfo;
  JpegMessages messages;
  jpeg_source_mgr source;
  std::vector<uint8_t> header;  // the made-up JPEG up to its scan's data
  JOCTET zeros[4096] = {};      // the scan's data, as often as asked for
  QuantizerFeed feed;
  size_t row_bytes;

  LibraryQuantizer() = default;
  LibraryQuantizer(const LibraryQuantizer&) = delete;
  LibraryQuantizer& operator=(const LibraryQuantizer&) = delete;
  // Runs before the members are destroyed, so the error handler and source that cinfo refers to
  // still exist.
  ~LibraryQuantizer() { jpeg_destroy_decompress(&cinfo); }
};

namespace {

// The length counts its own two bytes, high byte first: a body of 65 bytes is written as 0x00
// 0x43.
void put_segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
  const size_t length = body.size() + 2;
  out.insert(out.end(),
             {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), body.begin(), body.end());
}

void put_be16(std::vector<uint8_t>& out, uint32_t value) {
  out.insert(out.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

// A Huffman table of one code, of length 1, for symbol 0.
void put_one_code_table(std::vector<uint8_t>& out, uint8_t class_and_id) {
  out.push_back(class_and_id);
  // Sixteen counts follow, one for each code length from 1 to 16 bits, then the symbols. A single
  // one-bit code is numbered 0, which is why zero bytes decode.
  out.push_back(1);
  out.insert(out.end(), 15, 0);
  out.push_back(0);
}

// SOI; a quantization table (never used: nothing is dequantized); a
// baseline frame of the picture's size, every component 1x1 on table 0;
// Huffman tables 0 for DC and AC; the scan over every component.
std::vector<uint8_t> made_up_header(const QuantizerRequest& request) {
  const auto n = static_cast<uint8_t>(request.components);
  std::vector<uint8_t> out = {0xFF, 0xD8};
  std::vector<uint8_t> table(1 + 64, 1);
  table[0] = 0;  // 8-bit entries, table 0
  put_segment(out, 0xDB, table);

  std::vector<uint8_t> frame = {8};
  // A frame header gives the height before the width.
  put_be16(frame, static_cast<uint32_t>(request.height));
  put_be16(frame, static_cast<uint32_t>(request.width));
  frame.push_back(n);
  std::vector<uint8_t> scan = {n};
  for (uint8_t c = 1; c <= n; ++c) {
    // 0x11 is sampling 1 across and 1 down. The scan must name the same component ids as the
    // frame; its 0x00 selects DC table 0 and AC table 0.
    frame.insert(frame.end(), {c, 0x11, 0});
    scan.insert(scan.end(), {c, 0x00});
  }
  scan.insert(scan.end(), {0, 63, 0});  // spectral selection 0..63, no approximation
  put_segment(out, 0xC0, frame);

  std::vector<uint8_t> tables;
  put_one_code_table(tables, 0x00);  // DC 0: category 0, no bits after it
  put_one_code_table(tables, 0x10);  // AC 0: end of block
  put_segment(out, 0xC4, tables);
  put_segment(out, 0xDA, scan);
  return out;
}

LibraryQuantizer& quantizer_of(j_decompress_ptr cinfo) {
  return *static_cast<LibraryQuantizer*>(cinfo->client_data);
}

void init_source(j_decompress_ptr) {}

// The header once, then zero bytes for as long as the library asks.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
  // A null next_input_byte marks the very first call. The result is always TRUE, so the library
  // never suspends for lack of input.
  LibraryQuantizer& q = quantizer_of(cinfo);
  const bool header_given = q.source.next_input_byte != nullptr;
  q.source.next_input_byte = header_given ? q.zeros : q.header.data();
  q.source.bytes_in_buffer = header_given ? sizeof q.zeros : q.header.size();
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  // With 100 bytes buffered and 5000 to skip, 4900 remain after the first pass; one block of 4096
  // zeros leaves 804, which are taken from the next block.
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    fill_input_buffer(cinfo);
  }
  if (count > 0) {
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
  }
}

void term_source(j_decompress_ptr) {}

// Leaves the sample buffers unwritten, which is harmless only because copy_picture_rows ignores
// its input.
void no_inverse_dct(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION) {}

void copy_picture_rows(j_decompress_ptr cinfo, JSAMPIMAGE, JDIMENSION, JSAMPARRAY output_buf,
                       int num_rows) {
  // Each row is copied at once, as the feed's pointer holds only until the next call.
  LibraryQuantizer& q = quantizer_of(cinfo);
  for (int r = 0; r < num_rows; ++r)
    std::memcpy(output_buf[r], q.feed.next_row(q.feed.owner), q.row_bytes);
}

void attach_source(LibraryQuantizer& q) {
  q.source.init_source = init_source;
  q.source.fill_input_buffer = fill_input_buffer;
  q.source.skip_input_data = skip_input_data;
  q.source.resync_to_restart = jpeg_resync_to_restart;
  q.source.term_source = term_source;
  // No position and no bytes make the library's first read call fill_input_buffer, which then
  // hands out the header.
  q.source.next_input_byte = nullptr;
  q.source.bytes_in_buffer = 0;
  q.cinfo.src = &q.source;
}

}  // namespace

LibraryQuantizer& quantizer_open(RunArena& arena, ErrorReporter& errors,
                                 const QuantizerRequest& request, QuantizerFeed feed) {
  LibraryQuantizer& q = arena.make<LibraryQuantizer>();
  // Level 0: the made-up file's markers are nobody's business under -d.
  q.cinfo.err = attach_jpeg_messages(q.messages, errors, 0);
  jpeg_create_decompress(&q.cinfo);
  limit_library_memory(reinterpret_cast<j_common_ptr>(&q.cinfo));
  // Must be set before jpeg_read_header, whose first read already reaches fill_input_buffer.
  q.cinfo.client_data = &q;
  q.header = made_up_header(request);
  q.feed = feed;
  q.row_bytes = static_cast<size_t>(request.width) * static_cast<size_t>(request.components);
  attach_source(q);
  jpeg_read_header(&q.cinfo, TRUE);

  const J_COLOR_SPACE space = request.components == 1   ? JCS_GRAYSCALE
                              : request.components == 4 ? JCS_CMYK
                                                        : JCS_RGB;
  // jpeg_read_header fills in defaults and would take three components numbered 1, 2, 3 for YCbCr,
  // so these settings have to follow it.
  q.cinfo.jpeg_color_space = space;  // no conversion: the rows are the picture's
  q.cinfo.out_color_space = space;
  q.cinfo.quantize_colors = TRUE;
  q.cinfo.desired_number_of_colors = request.colors;
  q.cinfo.dither_mode = request.dither ? JDITHER_FS : JDITHER_NONE;
  q.cinfo.two_pass_quantize = FALSE;
  q.cinfo.do_block_smoothing = FALSE;
  q.cinfo.dct_method = JDCT_ISLOW;
  // Chooses the processing steps and builds the colour map, so the library's refusals of a colour
  // count come from here.
  jpeg_start_decompress(&q.cinfo);
  // Starting installs the library's own routines, so an earlier replacement would be overwritten;
  // a later one would miss rows already read. The separate colour converter exists because 1x1
  // sampling without conversion rules out merged upsampling.
  for (int ci = 0; ci < q.cinfo.num_components; ++ci)
    q.cinfo.idct->inverse_DCT[ci] = no_inverse_dct;
  q.cinfo.cconvert->color_convert = copy_picture_rows;
  return q;
}

int16_t quantizer_colors(const LibraryQuantizer& q) {
  return static_cast<int16_t>(q.cinfo.actual_number_of_colors);
}

// The map's memory belongs to the library, so it is valid only as long as the quantizer.
ColorMap quantizer_map(const LibraryQuantizer& q) { return ColorMap{q.cinfo.colormap}; }

// The library may return fewer rows than asked, hence the loop. Counts over all calls must not
// exceed the requested height: past the last row it returns 0 and the loop would not end.
void quantizer_map_rows(LibraryQuantizer& q, int16_t count, uint8_t* const* indexes) {
  JDIMENSION done = 0;
  while (done < static_cast<JDIMENSION>(count))
    done += jpeg_read_scanlines(&q.cinfo, const_cast<JSAMPARRAY>(indexes) + done,
                                static_cast<JDIMENSION>(count) - done);
}
