#include "viewer/jpeg_source.h"

#define JPEG_INTERNALS
#include <jpeglib.h>
#include <jerror.h>

#include "platform/dos/dos_file.h"

namespace {

// The library's Huffman decoder takes its quick path for an MCU only while
// the buffer still holds about 512 bytes for each block of the MCU (3 KiB
// for 4:2:0): with 4 KiB blocks most MCUs went the slow way, with 64 KiB
// few do. A Ctrl-Break still waits for one block's read at most.
constexpr size_t block_size = 65536;

struct JpegSource {
  jpeg_source_mgr manager;  // first: the library's pointer is ours too
  std::FILE* file;
  bool started;
  JOCTET buffer[block_size];
};

void init_source(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegSource*>(cinfo->src)->started = false;
}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
  JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
  size_t n = dos_read(src->buffer, block_size, src->file);
  if (n == 0) {
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // As the library's own sources do: a fake end of image.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->manager.next_input_byte = src->buffer;
  src->manager.bytes_in_buffer = n;
  src->started = true;
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= count;
}

void term_source(j_decompress_ptr) {}

}  // namespace

void attach_jpeg_source(jpeg_decompress_struct* cinfo, std::FILE* file) {
  JpegSource* src = static_cast<JpegSource*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
  src->manager.init_source = init_source;
  src->manager.fill_input_buffer = fill_input_buffer;
  src->manager.skip_input_data = skip_input_data;
  src->manager.resync_to_restart = jpeg_resync_to_restart;
  src->manager.term_source = term_source;
  src->manager.bytes_in_buffer = 0;
  src->manager.next_input_byte = nullptr;
  src->file = file;
  src->started = false;
  cinfo->src = &src->manager;
}
