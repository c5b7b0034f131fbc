/*
 * Writes GIF files byte by byte. gif_bytes lays down the header, the colour maps and one image
 * descriptor, then takes the packed codes from lzw_encode or ready-made from the fixture and cuts
 * them into sub-blocks. lzw_encode and pack_codes share a bit packer that holds back an unfinished
 * byte until finish, so that call has to end each stream.
 */
#include "tests/support/gif_fixture.h"

#include <bit>
#include <unordered_map>
#include <utility>

namespace {

class BitPacker {
 public:
  // The code must fit in its width, since higher bits would spill into the next code. At most 7
  // bits stay held between calls, so a 12-bit code reaches bit 19 of the accumulator.
  void put(int code, int bits) {
    accumulator_ |= static_cast<uint32_t>(code) << held_;
    held_ += bits;
    while (held_ >= 8) {
      bytes_.push_back(static_cast<char>(accumulator_ & 0xFF));
      accumulator_ >>= 8;
      held_ -= 8;
    }
  }
  std::string finish() {
    if (held_ > 0) bytes_.push_back(static_cast<char>(accumulator_ & 0xFF));
    return bytes_;
  }

 private:
  std::string bytes_;
  uint32_t accumulator_ = 0;
  int held_ = 0;
};

void put_u16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The size field of a map: 2 << field entries.
int map_field(size_t entries) { return std::bit_width(entries) - 2; }

void put_map(std::string& out, const std::vector<GifColor>& map) {
  for (const GifColor& c : map) out.append(reinterpret_cast<const char*>(c.data()), 3);
}

}  // namespace

std::string lzw_encode(const std::vector<int>& indexes, const LzwOptions& options) {
  const int clear = 1 << options.code_size;
  std::unordered_map<int, int> table;  // string code * 4096 + next index -> code
  int next_code = clear + 2;
  int since_clear = 0;
  BitPacker out;
  // The decoder lags one entry behind the coder, and so does its width.
  auto width = [&] { return std::min(12, std::max(options.code_size + 1,
                                                   static_cast<int>(std::bit_width(
                                                       static_cast<unsigned>(next_code - 1))))); };
  // The clear code still goes out at the old width. Only the reset of next_code after it brings
  // the width back to code_size + 1.
  auto send_clear = [&] {
    out.put(clear, width());
    next_code = clear + 2;
    table.clear();
    since_clear = 0;
  };
  auto emit = [&](int code) {
    out.put(code, width());
    ++since_clear;
  };
  send_clear();
  if (indexes.empty()) {
    if (options.end_code) out.put(clear + 1, width());
    return out.finish();
  }
  // An index is its own code, so string can start without a table entry; from here on it holds the
  // code of the longest match not yet sent.
  int string = indexes[0];
  for (size_t i = 1; i < indexes.size(); ++i) {
    const int c = indexes[i];
    const int key = string * 4096 + c;
    auto found = table.find(key);
    if (found != table.end()) {
      string = found->second;
      continue;
    }
    emit(string);
    if (next_code < 4096) table[key] = next_code++;
    string = c;
    const bool full = next_code == 4096 && options.clear_when_full;
    // By now the pending string is a single index, whose code needs no table entry, so the table
    // can be dropped without losing it.
    if (full || (options.clear_every > 0 && since_clear >= options.clear_every)) send_clear();
  }
  emit(string);
  if (next_code < 4096) ++next_code;  // the decoder adds its entry for this code too
  if (options.end_code) out.put(clear + 1, width());
  return out.finish();
}

std::string pack_codes(const std::vector<std::pair<int, int>>& codes_and_widths) {
  BitPacker out;
  for (auto [code, width] : codes_and_widths) out.put(code, width);
  return out.finish();
}

std::string sub_blocks(const std::string& data, int block_length) {
  std::string out;
  // The length goes into one byte, so block_length must lie in 1..255; with 0 the loop would not
  // advance. Empty data gives just the terminator.
  for (size_t at = 0; at < data.size(); at += block_length) {
    const std::string block = data.substr(at, block_length);
    out.push_back(static_cast<char>(block.size()));
    out += block;
  }
  out.push_back('\0');
  return out;
}

std::string gif_bytes(const GifFixture& gif) {
  std::string out = "GIF" + gif.version;
  put_u16(out, gif.width);
  put_u16(out, gif.height);
  // Bit 7 announces a map and the low bits its size: 256 entries give 9 - 2 = 7, so 0x87. Sizes
  // must be powers of two, as five entries would announce only four.
  out.push_back(static_cast<char>(gif.global_map.empty() ? 0 : 0x80 | map_field(gif.global_map.size())));
  out.push_back('\0');
  out.push_back(static_cast<char>(gif.aspect));
  put_map(out, gif.global_map);
  out += gif.before_image;
  out.push_back(',');
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, gif.width);
  put_u16(out, gif.height);
  int flags = gif.interlaced ? 0x40 : 0;
  if (!gif.local_map.empty()) flags |= 0x80 | map_field(gif.local_map.size());
  out.push_back(static_cast<char>(flags));
  put_map(out, gif.local_map);
  out.push_back(static_cast<char>(gif.lzw.code_size));
  out += sub_blocks(gif.data.empty() ? lzw_encode(gif.indexes, gif.lzw) : gif.data,
                    gif.block_length);
  out += gif.after_image;
  return out;
}

std::string gif_extension(uint8_t label, const std::string& data) {
  return std::string("!") + static_cast<char>(label) + sub_blocks(data);
}

// Four passes, each filling rows between the earlier ones: height 10 gives 0 8, 4, 2 6, 1 3 5 7 9.
std::vector<int> interlaced_order(int height) {
  std::vector<int> order;
  for (int r = 0; r < height; r += 8) order.push_back(r);
  for (int r = 4; r < height; r += 8) order.push_back(r);
  for (int r = 2; r < height; r += 4) order.push_back(r);
  for (int r = 1; r < height; r += 2) order.push_back(r);
  return order;
}

Image gif_expected_image(int width, int height, const std::vector<int>& indexes,
                         const std::vector<GifColor>& map) {
  Image image{width, height, 3, {}};
  image.pixels.reserve(indexes.size() * 3);
  for (int i : indexes)
    for (int c = 0; c < 3; ++c)
      image.pixels.push_back(i >= 0 && static_cast<size_t>(i) < map.size() ? map[i][c] : 0);
  return image;
}
