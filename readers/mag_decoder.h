// The MAG ("MAKI02") picture decoder: header, palette and the three streams
// (flag A bits, flag B bytes, pixel data words) of a 16- or 256-colour
// picture, read front to back from a stream that never seeks, the picture
// delivered row by row as colour indexes.
//
// The streams lie at offsets of their own in the file. The decoder reads the
// file in order: the streams that start before the last one are held whole
// (flag A and flag B in every file written the usual way, a few bits or a
// byte per unit), the last one (the pixel data) is read as the rows need it.
// Of the picture itself only the rows a copy can reach are kept: the current
// one and the 16 above it.
//
// Every fault of the file ends through the failure callback with one
// message that names it; nothing is read outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/mag_format.h"

// Where the decoder's bytes come from.
class MagByteSource {
 public:
  virtual ~MagByteSource() = default;
  // Up to count bytes into bytes; fewer only at the end of the data.
  virtual size_t read(uint8_t* bytes, size_t count) = 0;
};

// A stdio stream as a byte source; a byte pushed back with ungetc (the
// format detection's) is read first, as the stream gives it.
class StdioByteSource : public MagByteSource {
 public:
  explicit StdioByteSource(std::FILE* file) : file_(file) {}
  size_t read(uint8_t* bytes, size_t count) override {
    return std::fread(bytes, 1, count, file_);
  }

 private:
  std::FILE* file_;
};

// What the header says, after the checks.
struct MagPicture {
  std::string machine;  // 4 characters, as stored
  std::string user;     // 18 bytes, Shift-JIS, as stored (padding kept)
  std::string comment;  // Shift-JIS, at most comment_kept bytes of it
  static constexpr size_t comment_kept = 256;

  uint8_t screen_mode = 0;
  uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int16_t colors = 16;          // 16 or 256
  bool lines_200 = false;       // each row stands for two screen rows
  int32_t width = 0;            // x1 - x0 + 1: the unit padding dropped
  int32_t height = 0;           // y1 - y0 + 1
  uint8_t palette[256][3] = {};  // red, green, blue; entries past colors are 0
};

// The most the held streams may take together, unless the caller says
// otherwise: the bound of any one full-image buffer of a run.
constexpr uint64_t mag_default_memory_limit = uint64_t{512} << 20;

class MagDecoder {
 public:
  MagDecoder(MagByteSource& source, MagFailure failure);

  // Reads and checks the header and the palette, then reads the file up to
  // the start of its last stream, holding the streams before it. Fails when
  // the held streams would take more than memory_limit bytes.
  void open(uint64_t memory_limit = mag_default_memory_limit);
  // open in its two steps, for a caller that judges the picture's size
  // from its header before any stream is read.
  void open_header();
  void open_streams(uint64_t memory_limit = mag_default_memory_limit);
  const MagPicture& picture() const { return picture_; }
  // What the streams held whole take (once open).
  uint64_t held_bytes() const {
    return flag_a_.held.size() + flag_b_.held.size() + pixels_.held.size();
  }

  // The next row, top first: picture().width colour indexes. A row of a
  // 200-line picture is one row here; showing it twice is the caller's.
  // After the last row the rest of the last stream is read up to its
  // declared size, so a size that points past the end of the file fails.
  void read_row(uint8_t* indexes);

 private:
  // One of the three streams: where it lies, and its bytes as far as read.
  struct Stream {
    const char* name = "";
    uint64_t offset = 0;     // from the start of the file
    uint64_t size = 0;       // declared (flag A: the bytes its bits need)
    uint64_t left = 0;       // streamed: bytes not yet taken from the file
    bool streamed = false;   // the last stream of the file
    std::vector<uint8_t> held;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
  };

  [[noreturn]] void fail(const char* message);
  [[noreturn]] void fail(const std::string& message);
  // Bytes waiting in the read buffer, refilled from the source when empty;
  // 0 at the end of the data.
  size_t buffered();
  void read_exact(uint8_t* bytes, size_t count, const char* short_message);
  void skip_to(uint64_t position, const std::string& short_message);
  void read_header();
  void lay_out_streams(uint64_t memory_limit);
  void hold(Stream& stream);
  void refill(Stream& stream);
  uint8_t next_byte(Stream& stream) {
    if (stream.next == stream.end) refill(stream);
    return *stream.next++;
  }
  // At least count bytes of the stream in memory at stream.next, reading
  // on as far as the file and the stream go; false when they do not.
  bool ensure(Stream& stream, size_t count);
  void finish_streams();

  // A row's units from first up to end: the format's loop, every byte and
  // copy checked; and the same for units whose copies all lie in the
  // picture and whose bytes are all in memory. where[n] is the distance
  // from a word to the word copy nibble n takes.
  void decode_units_checked(uint8_t* row, const ptrdiff_t* where, int32_t first, int32_t end);
  void decode_units(uint8_t* row, const ptrdiff_t* where, int32_t first);
  void row_indexes(const uint8_t* row, uint8_t* indexes) const;

  MagByteSource& source_;
  MagFailure failure_;
  MagPicture picture_;
  uint64_t position_ = 0;      // bytes of the file read so far
  uint64_t header_offset_ = 0;  // H: where the 32-byte header starts
  uint32_t declared_[5] = {};  // flag A, flag B offset, size, pixel offset, size

  int32_t units_ = 0;      // units of a stored row
  int32_t row_bytes_ = 0;  // units_ * 4
  int32_t skip_ = 0;       // padding pixels left of x0
  Stream flag_a_, flag_b_, pixels_;
  uint8_t flag_bits_ = 0;  // flag A: the byte being read, shifted
  int flag_bits_left_ = 0;

  std::vector<uint8_t> actions_;  // one a unit
  std::vector<uint8_t> rows_;     // 17 stored rows, row y at y % 17
  int32_t row_ = 0;               // the next row to decode
  const Stream* ends_[3] = {};    // the streams in file order

  std::vector<uint8_t> buffer_;  // what was read from the source ahead
  const uint8_t* buffer_next_ = nullptr;
  const uint8_t* buffer_end_ = nullptr;
  std::string message_;  // a composed failure message
};
