// One zlib stream (RFC 1950) of a picture's rows, deflated on worker
// threads. The rows are grouped into chunks of whole rows, the same chunks
// whatever the thread count (at least 512 KiB of coded rows each, a size at
// which the cost of a chunk's own start and end, about ten bytes, stays
// under 2 % even of the smallest streams, those of pictures of one flat
// colour); a worker
// codes a chunk's rows into the stream's form (the PNG writer's filter),
// deflates them with the window's worth of coded rows before the chunk as
// its dictionary, as one deflate run of its own ending in a sync flush (the
// last chunk ends the stream), and the chunks' deflated bytes, joined in
// order, are the stream: a zlib header before the first, the Adler-32 of
// the whole, combined from the chunks' own, after the last. The stream
// goes to the sink in pieces of at least piece_bytes (the last may be
// shorter), each made of whole chunks. The bytes do not depend on the
// thread count or on timing.
//
// Memory stays flat in the picture's height: at most two chunks a thread
// are under way, each holding its rows as given (with the rows before it
// that its dictionary needs) and its deflated bytes; a finished chunk is
// passed on in order at once, and its room used again, and a piece being
// gathered holds at most piece_bytes and one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct DeflateRows {
  int32_t rows = 0;         // in the picture
  size_t row_bytes = 0;     // a row as the caller gives it
  size_t coded_bytes = 0;   // a row as the stream holds it
  // A row into the stream's form: coder(coder_form, row, above, coded);
  // above is the row before it, all zeros above the first. Both have 16
  // readable zero bytes before them.
  void (*coder)(const void* form, const uint8_t* row, const uint8_t* above,
                uint8_t* coded) = nullptr;
  const void* coder_form = nullptr;
  int level = 6;              // zlib's compression level, strategy and window
  int strategy = 0;
  int window_bits = 15;
  size_t chunk_bytes = 512 * 1024;  // coded bytes a chunk holds at least
  size_t piece_bytes = 256 * 1024;  // deflated bytes a piece holds at least
};

// Where the deflated stream goes, a piece at a time: bytes, the CRC-32 of
// those bytes (which a container that checks its pieces, such as PNG's
// chunks, needs); false when they could not be written.
struct DeflateSink {
  bool (*write)(void* context, const uint8_t* bytes, size_t size, uint32_t crc) = nullptr;
  void* context = nullptr;
};

class ParallelDeflate {
 public:
  // threads: how many chunks may be deflated at once; with 1, or a picture
  // of one chunk, everything runs on the caller's thread.
  ParallelDeflate(const DeflateRows& rows, int threads, DeflateSink sink);
  ~ParallelDeflate();  // waits for the workers, dropping unfinished work
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // Room for the next row, row_bytes long; put_row() once it is filled.
  uint8_t* next_row();
  // False once the sink has refused a piece or zlib has failed (out of
  // memory); nothing more is written then.
  bool put_row();
  // After the last row: the rest of the stream to the sink.
  bool finish();

  // How many worker threads have been started (none for one thread or
  // one chunk).
  int started_threads() const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};
