// The LZW compressor of the GIF writer against a small reference decoder
// that follows the usual GIF reading rules, plus the exact bit layouts that
// decoders depend on: when the code width grows, and the clear code sent at
// 12 bits when the code space is full.
#include "viewer/writers/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The compressor writing into memory.
class MemoryLzw {
 public:
  explicit MemoryLzw(int min_code_size) {
    file_ = open_memstream(&data_, &size_);
    lzw_open(lzw, file_, errors_);
    lzw_start(lzw, min_code_size + 1);
  }
  ~MemoryLzw() {
    lzw_close(lzw);
    std::fclose(file_);
    std::free(data_);
  }
  // Everything flushed so far.
  std::string bytes() {
    std::fflush(file_);
    return std::string(data_, size_);
  }
  // Code bits emitted so far, flushed or not; length bytes do not count.
  long bits() {
    const std::string b = bytes();
    long data = 0;
    for (size_t i = 0; i < b.size(); i += 1 + static_cast<uint8_t>(b[i]))
      data += static_cast<uint8_t>(b[i]);
    return data * 8 + lzw.block_length * 8L + lzw.bit_count;
  }

  LzwCompressor lzw;

 private:
  ErrorReporter errors_;
  std::FILE* file_ = nullptr;
  char* data_ = nullptr;
  size_t size_ = 0;
};

struct Code {
  int value;
  int width;
};

struct Decoded {
  std::vector<uint8_t> pixels;
  std::vector<Code> codes;
  std::vector<int> block_sizes;
  bool ended = false;  // the end code was read
  std::string error;
};

// Sub-blocks up to the terminator, then the LZW codes, least significant
// bit first, widened when the next table entry no longer fits the width.
Decoded reference_decode(const std::string& data, int min_code_size) {
  Decoded d;
  std::vector<uint8_t> bytes;
  size_t at = 0;
  for (;;) {
    if (at >= data.size()) {
      d.error = "no terminator";
      return d;
    }
    const int n = static_cast<uint8_t>(data[at++]);
    if (n == 0) break;
    if (at + n > data.size()) {
      d.error = "sub-block runs past the data";
      return d;
    }
    d.block_sizes.push_back(n);
    bytes.insert(bytes.end(), data.begin() + at, data.begin() + at + n);
    at += n;
  }
  if (at != data.size()) d.error = "bytes after the terminator";

  const int clear = 1 << min_code_size, end = clear + 1;
  std::vector<std::vector<uint8_t>> table(4096);
  for (int i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
  int width = min_code_size + 1, next = clear + 2, previous = -1;
  size_t bit = 0;
  while (d.error.empty()) {
    if (bit + width > bytes.size() * 8) {
      d.error = "data ends without an end code";
      break;
    }
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit)
      code |= ((bytes[bit / 8] >> (bit % 8)) & 1) << k;
    d.codes.push_back({code, width});
    if (code == clear) {
      width = min_code_size + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) {
      d.ended = true;
      if (bytes.size() != (bit + 7) / 8) d.error = "bytes after the end code";
      break;
    }
    std::vector<uint8_t> string;
    if (previous < 0) {
      if (code >= clear) {
        d.error = "first code is not a pixel";
        break;
      }
      string = table[code];
    } else {
      if (code < next) {
        string = table[code];
      } else if (code == next) {
        string = table[previous];
        string.push_back(table[previous][0]);
      } else {
        d.error = "code " + std::to_string(code) + " not yet defined";
        break;
      }
      if (next < 4096) {
        table[next] = table[previous];
        table[next].push_back(string[0]);
        ++next;
        if (next == (1 << width) && width < 12) ++width;
      }
    }
    d.pixels.insert(d.pixels.end(), string.begin(), string.end());
    previous = code;
  }
  return d;
}

std::vector<uint8_t> random_pixels(size_t count, int values, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> pixels(count);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % values);
  return pixels;
}

TEST(GifLzw, RoundTripsThroughAReferenceDecoder) {
  struct Case {
    const char* name;
    int min_code_size;
    std::vector<uint8_t> pixels;
  };
  std::vector<uint8_t> ramp(70000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>((i / 3 + i / 640) % 16);
  const Case cases[] = {
      {"no pixels", 8, {}},
      {"one pixel", 2, {1}},
      {"long run", 2, std::vector<uint8_t>(200000, 3)},
      {"two values", 2, random_pixels(300000, 2, 1)},
      {"ramp", 4, ramp},
      {"noise", 8, random_pixels(400000, 256, 2)},
      {"noise in 7 bits", 7, random_pixels(100000, 128, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLzw memory(c.min_code_size);
    lzw_pixels(memory.lzw, c.pixels.data(), static_cast<int32_t>(c.pixels.size()));
    lzw_finish(memory.lzw);
    const Decoded d = reference_decode(memory.bytes() + '\0', c.min_code_size);
    ASSERT_EQ(d.error, "");
    EXPECT_TRUE(d.ended);
    EXPECT_TRUE(d.pixels == c.pixels);
    ASSERT_FALSE(d.block_sizes.empty());
    for (size_t i = 0; i + 1 < d.block_sizes.size(); ++i) ASSERT_EQ(d.block_sizes[i], 255) << i;
    EXPECT_GE(d.block_sizes.back(), 1);
    // Every clear but the first comes when the code space is full, at 12 bits.
    for (size_t i = 1; i < d.codes.size(); ++i) {
      if (d.codes[i].value == 1 << c.min_code_size) {
        EXPECT_EQ(d.codes[i].width, 12) << i;
      }
    }
  }
}

TEST(GifLzw, CompressesRepeats) {
  // A run of n pixels takes about sqrt(2n) codes.
  MemoryLzw memory(8);
  const std::vector<uint8_t> run(100000, 7);
  lzw_pixels(memory.lzw, run.data(), static_cast<int32_t>(run.size()));
  lzw_finish(memory.lzw);
  const Decoded d = reference_decode(memory.bytes() + '\0', 8);
  ASSERT_EQ(d.error, "");
  EXPECT_LT(d.codes.size(), 460u);
}

TEST(GifLzw, OnePixelImages) {
  struct Case {
    int min_code_size;
    uint8_t pixel;
    std::string block;  // clear code, the pixel, end code
  } cases[] = {
      {8, 0x5A, std::string("\x04\x00\xB5\x04\x04", 5)},  // 9-bit codes 256, 0x5A, 257
      {2, 1, std::string("\x02\x4C\x01", 3)},             // 3-bit codes 4, 1, 5
  };
  for (const Case& c : cases) {
    MemoryLzw memory(c.min_code_size);
    lzw_pixel(memory.lzw, c.pixel);
    lzw_finish(memory.lzw);
    EXPECT_EQ(memory.bytes(), c.block) << c.min_code_size;
  }
}

TEST(GifLzw, WidensAfterPackingTheCode) {
  // Codes start at 3 bits; the string table gets code 7 on the third
  // pixel, so the code emitted for the fourth (next_code 8) is still packed
  // at 3 bits and only the codes after it are 4 bits wide.
  MemoryLzw memory(2);
  for (uint8_t p : {0, 1, 2}) lzw_pixel(memory.lzw, p);
  EXPECT_EQ(memory.lzw.code_width, 3);
  EXPECT_EQ(memory.lzw.next_code, 8);
  lzw_pixel(memory.lzw, 3);
  EXPECT_EQ(memory.lzw.code_width, 4);
  EXPECT_EQ(memory.bits(), 4 * 3);  // clear code and three pixels' codes
  lzw_pixel(memory.lzw, 0);
  EXPECT_EQ(memory.bits(), 4 * 3 + 4);
}

TEST(GifLzw, ClearsAt12BitsWhenTheCodeSpaceIsFull) {
  MemoryLzw memory(8);
  const std::vector<uint8_t> noise = random_pixels(200000, 256, 4);
  size_t i = 0;
  while (memory.lzw.next_code < 4096) lzw_pixel(memory.lzw, noise[i++]);
  EXPECT_EQ(memory.lzw.code_width, 12);
  EXPECT_EQ(memory.lzw.width_limit, 4096);
  // The next new string: its code and the clear code, both 12 bits wide,
  // then 9-bit codes again with a fresh table.
  while (memory.lzw.next_code == 4096) {
    const long before = memory.bits();
    lzw_pixel(memory.lzw, noise[i++]);
    const long added = memory.bits() - before;
    if (memory.lzw.next_code == 4096) {
      ASSERT_EQ(added, 0);
    } else {
      EXPECT_EQ(added, 24);
    }
  }
  EXPECT_EQ(memory.lzw.next_code, 258);
  EXPECT_EQ(memory.lzw.code_width, 9);
  EXPECT_EQ(memory.lzw.width_limit, 511);
  const long before = memory.bits();
  while (memory.lzw.next_code == 258) lzw_pixel(memory.lzw, noise[i++]);
  EXPECT_EQ(memory.bits() - before, 9);
}

TEST(GifLzwDeathTest, ShortSubBlockWriteStopsTheRun) {
  EXPECT_EXIT(
      {
        std::FILE* full = std::fopen("/dev/full", "wb");
        std::setvbuf(full, nullptr, _IONBF, 0);
        ErrorReporter errors;
        LzwCompressor lzw;
        lzw_open(lzw, full, errors);
        lzw_start(lzw, 9);
        const std::vector<uint8_t> noise = random_pixels(1000, 256, 5);
        lzw_pixels(lzw, noise.data(), 1000);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "Output file write error");
}

}  // namespace
