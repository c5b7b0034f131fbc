// The MAG ("MAKI02") picture encoder: rows of 16- or 256-colour indexes and
// a palette in, a MAG file out, written front to back (standard output and
// pipes will do, nothing seeks).
//
// The header in front of everything holds the sizes of flag B and of the
// pixel data, which are known only after the last row. So the three
// streams are kept in memory while the rows arrive and the file is written
// at the end, in the usual order: header, palette, flag A, flag B, pixels.
// What that holds is the compressed picture: at most buffer_bound() bytes
// (1/8 + 1 + 4 bytes a unit: a flag A bit, a flag B byte, two literal
// words), about 0.64 bytes a pixel for 16 colours and 1.28 for 256 in the
// worst case of a picture where no word repeats, and far less for any
// picture that compresses. Besides that, the 17 rows copies can reach.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/mag_format.h"

// Where the encoder's bytes go.
class MagByteSink {
 public:
  virtual ~MagByteSink() = default;
  // false when the bytes could not be written.
  virtual bool write(const uint8_t* bytes, size_t count) = 0;
};

class StdioByteSink : public MagByteSink {
 public:
  explicit StdioByteSink(std::FILE* file) : file_(file) {}
  bool write(const uint8_t* bytes, size_t count) override {
    return std::fwrite(bytes, 1, count, file_) == count;
  }

 private:
  std::FILE* file_;
};

// How a word's copy position is chosen. keep_actions is the encoder's
// (smaller files); first_match is the plain textbook choice, kept for the
// benchmark that measures the difference.
enum class MagCopyChoice { keep_actions, first_match };

struct MagEncoderSettings {
  int16_t colors = 16;  // 16 or 256
  int32_t width = 0;
  int32_t height = 0;
  uint16_t x0 = 0;  // where the picture lies on the screen; a left edge off
  uint16_t y0 = 0;  // a unit boundary pads the stored rows on the left
  bool lines_200 = false;  // each row stands for two screen rows
  std::string machine = "PC98";
  std::string user;     // at most 18 bytes, padded with spaces
  std::string comment;  // Shift-JIS; a 0x1A in it is dropped
  uint8_t palette[256][3] = {};  // red, green, blue; colors entries used
  MagCopyChoice choice = MagCopyChoice::keep_actions;
};

class MagEncoder {
 public:
  // Fails when the settings cannot make a MAG file (colours, size, corners
  // past 65535).
  MagEncoder(const MagEncoderSettings& settings, MagFailure failure);

  // The most the streams of such a picture can take in memory.
  static uint64_t buffer_bound(const MagEncoderSettings& settings);

  // The next row, top first: width indexes, each below colors.
  void write_row(const uint8_t* indexes);

  // After the last row: the whole file. Fails with "Output file write
  // error" when the sink refuses bytes.
  void finish(MagByteSink& out);

  // Words written by each nibble so far: [0] literals, [n] copies from
  // position n; and the flag B bytes.
  const uint64_t* words_by_nibble() const { return words_by_nibble_; }
  uint64_t flag_b_bytes() const { return flag_b_.size(); }

 private:
  // Bytes appended in blocks, so that what is held never passes what was
  // written by more than one block.
  class ByteBlocks {
   public:
    void push(uint8_t b) {
      if (next_ == end_) grow();
      *next_++ = b;
    }
    uint64_t size() const { return size_ + static_cast<uint64_t>(next_ - start_); }
    bool write_to(MagByteSink& out) const;

   private:
    void grow();
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint8_t* start_ = nullptr;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    uint64_t size_ = 0;  // in the blocks before the last
  };

  [[noreturn]] void fail(const char* message);
  void pack_row(const uint8_t* indexes, uint8_t* row);
  uint16_t copy_matches(const uint8_t* const* from, int32_t word) const;
  static uint16_t copy_matches_inside(const uint8_t* const* rows, uint16_t present, int32_t word);
  uint8_t choose_action(uint8_t above, uint16_t matches_high, uint16_t matches_low) const;
  void write_header(MagByteSink& out);

  MagEncoderSettings settings_;
  MagFailure failure_;
  int32_t units_ = 0;
  int32_t row_bytes_ = 0;
  int32_t skip_ = 0;  // padding pixels left of x0
  int32_t row_ = 0;   // rows written so far

  std::vector<uint8_t> rows_;     // 17 stored rows, row y at y % 17
  std::vector<uint8_t> actions_;  // the row above's action bytes
  ByteBlocks flag_a_;             // whole bytes of flag A bits
  uint8_t flag_bits_ = 0;
  int flag_bit_count_ = 0;
  ByteBlocks flag_b_;
  ByteBlocks pixels_;
  uint64_t words_by_nibble_[16] = {};
};
