// The MAG encoder. Each row is packed into its stored form (units of four
// bytes, the padding left of x0 and right of the last column 0), then every
// unit gets an action byte, one nibble for each of its two words: a copy
// position whose word is the same, or 0 for a literal. Flag A gets a bit a
// unit (does the action byte differ from the unit above's), flag B the XOR
// where it does, the pixel data the literal words.
//
// The cost of a unit in the file is 1 bit of flag A, 8 bits of flag B when
// the action changes and 16 bits per literal word. The choice keeps the
// unit above's action byte where that costs no more than a new one, and
// when it changes keeps whichever of its nibbles still hold: copies that
// fit one row tend to fit the next (flat areas, repeated patterns, dither),
// so flag B stays short. Since a unit's cost depends only on its own
// column's actions, the least any choice can reach is found exactly by a
// search over each column's action bytes; on 640x400 16-colour pictures
// (dithered photos, flat artwork) this choice came within 2 % of it, and
// 0.5-6 % below the first match in the order of trial alone. With it, the
// order of trial hardly matters (a reversed order costs 1.5 %).
#include "viewer/writers/mag_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBlockSize = 64 * 1024;

// The order in which copy positions are tried for a new action: nearest
// first, the row above before the word to the left.
constexpr int kTrialOrder[15] = {4, 1, 5, 6, 2, 7, 8, 9, 3, 10, 11, 12, 13, 14, 15};

bool allows(uint16_t matches, int nibble) { return (matches >> nibble & 1) != 0; }

int first_match(uint16_t matches) {
  for (int n : kTrialOrder)
    if (allows(matches, n)) return n;
  return 0;
}

// The cost in bits of a unit whose action byte is action, past its flag A bit.
int literal_bits(uint8_t action) { return 16 * ((action >> 4) == 0) + 16 * ((action & 15) == 0); }

void put_le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_le32(uint8_t* p, uint32_t v) {
  put_le16(p, v);
  put_le16(p + 2, v >> 16);
}

}  // namespace

// --- Blocks -------------------------------------------------------------------

void MagEncoder::ByteBlocks::grow() {
  size_ += static_cast<uint64_t>(next_ - start_);
  blocks_.push_back(std::make_unique<uint8_t[]>(kBlockSize));
  start_ = next_ = blocks_.back().get();
  end_ = start_ + kBlockSize;
}

bool MagEncoder::ByteBlocks::write_to(MagByteSink& out) const {
  for (const auto& block : blocks_) {
    const size_t count = block.get() == start_ ? static_cast<size_t>(next_ - start_) : kBlockSize;
    if (!out.write(block.get(), count)) return false;
  }
  return true;
}

// --- Setup --------------------------------------------------------------------

MagEncoder::MagEncoder(const MagEncoderSettings& settings, MagFailure failure)
    : settings_(settings), failure_(failure) {
  const MagEncoderSettings& s = settings_;
  if (s.colors != 16 && s.colors != 256) fail("MAG files hold 16 or 256 colours");
  if (s.width < 1 || s.height < 1) fail("MAG file: empty picture");
  if (s.x0 + int64_t{s.width} - 1 > 65535 || s.y0 + int64_t{s.height} - 1 > 65535)
    fail("MAG file: the picture reaches past column or row 65535");
  const int unit = mag_unit_pixels(s.colors);
  const int32_t x1 = s.x0 + s.width - 1;
  units_ = x1 / unit - s.x0 / unit + 1;
  row_bytes_ = mag_unit_bytes * units_;
  skip_ = s.x0 % unit;
  rows_.assign(static_cast<size_t>(mag_rows_kept) * static_cast<size_t>(row_bytes_), 0);
  actions_.assign(static_cast<size_t>(units_), 0);
}

uint64_t MagEncoder::buffer_bound(const MagEncoderSettings& s) {
  const int unit = mag_unit_pixels(s.colors);
  const uint64_t units = static_cast<uint64_t>((s.x0 + s.width - 1) / unit - s.x0 / unit + 1);
  const uint64_t unit_count = units * static_cast<uint64_t>(s.height);
  // Every stream holds whole blocks: one more each at most.
  return (unit_count + 15) / 16 * 2 + unit_count + 4 * unit_count + 3 * kBlockSize;
}

void MagEncoder::fail(const char* message) {
  if (failure_.fail != nullptr) failure_.fail(failure_.context, message);
  std::abort();
}

// --- Rows ---------------------------------------------------------------------

void MagEncoder::pack_row(const uint8_t* indexes, uint8_t* row) {
  std::memset(row, 0, static_cast<size_t>(row_bytes_));
  const int32_t width = settings_.width;
  uint8_t too_large = 0;
  if (settings_.colors == 256) {
    std::memcpy(row + skip_, indexes, static_cast<size_t>(width));
  } else {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t p = skip_ + x;
      too_large |= indexes[x] & 0xF0;
      row[p >> 1] |= static_cast<uint8_t>((p & 1) != 0 ? indexes[x] : indexes[x] << 4);
    }
  }
  if (too_large != 0) fail("MAG encoder: a colour index past the palette");
}

// Bit n set where copy position n holds the same word; bit 0 (a literal)
// always.
uint16_t MagEncoder::copy_matches(const uint8_t* const* from, int32_t word) const {
  const uint8_t* here = from[0] + 2 * word;
  uint16_t matches = 1;
  for (int n = 1; n < 16; ++n) {
    const uint8_t* row = from[mag_copy_dy[n]];
    if (row == nullptr || word < mag_copy_dx[n]) continue;
    const uint8_t* there = row + 2 * (word - mag_copy_dx[n]);
    if (there[0] == here[0] && there[1] == here[1]) matches |= static_cast<uint16_t>(1 << n);
  }
  return matches;
}

// The same for a word at least four words into its row, where every copy
// position lies inside its row: rows[n] is copy n's row (any row where it
// has none) and present the copies that have one.
uint16_t MagEncoder::copy_matches_inside(const uint8_t* const* rows, uint16_t present,
                                         int32_t word) {
  uint16_t here;
  std::memcpy(&here, rows[0] + 2 * word, 2);
  uint16_t matches = 1;
  for (int n = 1; n < 16; ++n) {
    uint16_t there;
    std::memcpy(&there, rows[n] + 2 * (word - mag_copy_dx[n]), 2);
    matches |= static_cast<uint16_t>((there == here) << n);
  }
  return matches & present;
}

uint8_t MagEncoder::choose_action(uint8_t above, uint16_t matches_high,
                                  uint16_t matches_low) const {
  if (settings_.choice == MagCopyChoice::first_match)
    return static_cast<uint8_t>(first_match(matches_high) << 4 | first_match(matches_low));

  const int high_above = above >> 4;
  const int low_above = above & 15;
  const bool keep_high = high_above != 0 && allows(matches_high, high_above);
  const bool keep_low = low_above != 0 && allows(matches_low, low_above);
  const uint8_t changed = static_cast<uint8_t>(
      (keep_high ? high_above : first_match(matches_high)) << 4 |
      (keep_low ? low_above : first_match(matches_low)));
  const bool above_fits = allows(matches_high, high_above) && allows(matches_low, low_above);
  if (above_fits && literal_bits(above) <= 8 + literal_bits(changed)) return above;
  return changed;
}

void MagEncoder::write_row(const uint8_t* indexes) {
  if (row_ >= settings_.height) fail("MAG encoder: more rows than the picture has");
  uint8_t* const row = rows_.data() + static_cast<size_t>(row_ % mag_rows_kept) * row_bytes_;
  pack_row(indexes, row);
  const uint8_t* from[17] = {};  // by dy; null above the first row
  from[0] = row;
  for (int dy : {1, 2, 4, 8, 16})
    if (row_ >= dy)
      from[dy] = rows_.data() + static_cast<size_t>((row_ - dy) % mag_rows_kept) * row_bytes_;

  const uint8_t* copy_rows[16];
  uint16_t present = 1;
  for (int n = 0; n < 16; ++n) {
    copy_rows[n] = from[mag_copy_dy[n]] != nullptr ? from[mag_copy_dy[n]] : row;
    if (from[mag_copy_dy[n]] != nullptr) present |= static_cast<uint16_t>(1 << n);
  }
  for (int32_t u = 0; u < units_; ++u) {
    const uint8_t above = actions_[u];
    const bool inside = u >= 2;
    const uint16_t high = inside ? copy_matches_inside(copy_rows, present, 2 * u)
                                 : copy_matches(from, 2 * u);
    const uint16_t low = inside ? copy_matches_inside(copy_rows, present, 2 * u + 1)
                                : copy_matches(from, 2 * u + 1);
    const uint8_t action = choose_action(above, high, low);
    const bool changed = action != above;
    flag_bits_ = static_cast<uint8_t>(flag_bits_ << 1 | (changed ? 1 : 0));
    if (++flag_bit_count_ == 8) {
      flag_a_.push(flag_bits_);
      flag_bit_count_ = 0;
    }
    if (changed) flag_b_.push(action ^ above);
    actions_[u] = action;
    for (int half = 0; half < 2; ++half) {
      const int n = half == 0 ? action >> 4 : action & 15;
      ++words_by_nibble_[n];
      if (n == 0) {
        const uint8_t* word = row + 4 * u + 2 * half;
        pixels_.push(word[0]);
        pixels_.push(word[1]);
      }
    }
  }
  ++row_;
}

// --- The file -----------------------------------------------------------------

void MagEncoder::write_header(MagByteSink& out) {
  const MagEncoderSettings& s = settings_;
  std::string front = "MAKI02  ";
  front += (s.machine + "    ").substr(0, 4);
  front += (s.user + std::string(18, ' ')).substr(0, 18);
  // Some readers take the comment from offset 31, past a space at 30.
  front += ' ';
  for (char c : s.comment)
    if (c != '\x1A') front += c;
  front += '\x1A';

  const uint64_t total = 32 + 3 * 256 + flag_a_.size() + flag_b_.size() + pixels_.size();
  if (total > UINT32_MAX) fail("MAG file: the picture's data would pass the 4 GiB the offsets reach");
  const uint32_t palette_bytes = 3 * static_cast<uint32_t>(s.colors);
  const uint32_t flag_a_offset = 32 + palette_bytes;
  const uint32_t flag_b_offset = flag_a_offset + static_cast<uint32_t>(flag_a_.size());
  const uint32_t flag_b_size = static_cast<uint32_t>(flag_b_.size());
  const uint32_t pixel_offset = flag_b_offset + flag_b_size;
  uint8_t header[32 + 3 * 256] = {};
  header[3] = static_cast<uint8_t>((s.colors == 256 ? mag_mode_256_colors : 0) |
                                   (s.lines_200 ? mag_mode_200_lines : 0));
  put_le16(header + 4, s.x0);
  put_le16(header + 6, s.y0);
  put_le16(header + 8, static_cast<uint32_t>(s.x0 + s.width - 1));
  put_le16(header + 10, static_cast<uint32_t>(s.y0 + s.height - 1));
  put_le32(header + 12, flag_a_offset);
  put_le32(header + 16, flag_b_offset);
  put_le32(header + 20, flag_b_size);
  put_le32(header + 24, pixel_offset);
  put_le32(header + 28, static_cast<uint32_t>(pixels_.size()));
  for (int i = 0; i < s.colors; ++i) {
    header[32 + 3 * i] = s.palette[i][1];
    header[32 + 3 * i + 1] = s.palette[i][0];
    header[32 + 3 * i + 2] = s.palette[i][2];
  }
  if (!out.write(reinterpret_cast<const uint8_t*>(front.data()), front.size()) ||
      !out.write(header, 32 + palette_bytes))
    fail("Output file write error");
}

void MagEncoder::finish(MagByteSink& out) {
  if (row_ != settings_.height) fail("MAG encoder: fewer rows than the picture has");
  // The last flag A bits fill their byte from the top; flag A is padded to
  // an even size, as most writers do.
  if (flag_bit_count_ > 0) {
    flag_a_.push(static_cast<uint8_t>(flag_bits_ << (8 - flag_bit_count_)));
    flag_bit_count_ = 0;
  }
  if (flag_a_.size() % 2 != 0) flag_a_.push(0);
  write_header(out);
  if (!flag_a_.write_to(out) || !flag_b_.write_to(out) ||
      !pixels_.write_to(out))
    fail("Output file write error");
}
