#include "viewer/jpeg_source.h"

#define JPEG_INTERNALS
#include <jpeglib.h>
#include <jerror.h>

#include "platform/dos/dos_file.h"

namespace {

// The file is read in 16 KiB blocks (a Ctrl-Break waits for one block's
// read at most), but the library is handed at most window bytes of a block
// at a time. The block is fresh memory, each of its pages a page fault when
// first read into: on a 640x400 photo 64 KiB blocks cost a run some twelve
// faults more, while 4 KiB ones make a large file's reads four times as many
// as 16 KiB do. Its Huffman decoder takes a quick path for an MCU whenever 512
// bytes for each block of the MCU are buffered, and that path decodes a bad
// Huffman code as a zero without a word: a damaged file would pass as a
// picture, or not, as the reads happened to fall (a pipe gives other
// blocks than a file). With less than 512 bytes buffered every MCU takes
// the path that reports it, "Corrupt JPEG data: bad Huffman code"; the
// pixels are the same either way.
constexpr size_t block_size = 16384;
constexpr size_t window = 511;

struct JpegSource {
  jpeg_source_mgr manager;  // first: the library's pointer is ours too
  std::FILE* file;
  bool started;
  size_t given;   // bytes of the block handed to the library so far
  size_t filled;  // bytes in the block
  JOCTET buffer[block_size];
};

void init_source(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegSource*>(cinfo->src)->started = false;
}

void give_window(JpegSource* src) {
  const size_t n = src->filled - src->given < window ? src->filled - src->given : window;
  src->manager.next_input_byte = src->buffer + src->given;
  src->manager.bytes_in_buffer = n;
  src->given += n;
}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
  JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
  if (src->given < src->filled) {
    give_window(src);
    return TRUE;
  }
  size_t n = dos_read(src->buffer, block_size, src->file);
  if (n == 0) {
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // As the library's own sources do: a fake end of image.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->filled = n;
  src->given = 0;
  give_window(src);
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
  src->given = 0;
  src->filled = 0;
  cinfo->src = &src->manager;
}
