// The MAG decoder. open() reads the fixed fields, the comment up to its
// 0x1A, the 32-byte header and the palette, checks the header's geometry
// and stream layout against each other, then reads on to the last stream,
// holding the ones before it. read_row() then runs the format's loop for
// one row: a flag A bit per unit, flag B bytes into the action bytes, and
// for every nibble of an action byte one 2-byte word, literal or copied.
// Where every copy of a stretch of units lies in the picture and the bytes
// it takes are in memory, the loop runs without its checks; elsewhere (the
// first rows and words, the end of a read, a file that ends) every step is
// checked, so a fault is found and told exactly where it is.
#include "readers/mag_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kReadChunk = 64 * 1024;
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

MagDecoder::MagDecoder(MagByteSource& source, MagFailure failure)
    : source_(source), failure_(failure) {
  flag_a_.name = "flag A";
  flag_b_.name = "flag B";
  pixels_.name = "pixel data";
}

void MagDecoder::fail(const char* message) {
  if (failure_.fail != nullptr) failure_.fail(failure_.context, message);
  std::abort();
}

void MagDecoder::fail(const std::string& message) {
  // The callback may keep the pointer until it ends the process or the
  // exception it throws is caught; the decoder outlives both.
  message_ = message;
  fail(message_.c_str());
}

// --- Reading the file in order ----------------------------------------------

size_t MagDecoder::buffered() {
  if (buffer_next_ == buffer_end_) {
    if (buffer_.empty()) buffer_.resize(kReadChunk);
    const size_t got = source_.read(buffer_.data(), buffer_.size());
    buffer_next_ = buffer_.data();
    buffer_end_ = buffer_next_ + got;
  }
  return static_cast<size_t>(buffer_end_ - buffer_next_);
}

void MagDecoder::read_exact(uint8_t* bytes, size_t count, const char* short_message) {
  while (count > 0) {
    const size_t n = std::min(buffered(), count);
    if (n == 0) fail(short_message);
    std::memcpy(bytes, buffer_next_, n);
    buffer_next_ += n;
    position_ += n;
    bytes += n;
    count -= n;
  }
}

void MagDecoder::skip_to(uint64_t position, const std::string& short_message) {
  while (position_ < position) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffered(), position - position_));
    if (n == 0) fail(short_message);
    buffer_next_ += n;
    position_ += n;
  }
}

// --- Header, palette, geometry ----------------------------------------------

void MagDecoder::read_header() {
  constexpr const char* kShort = "MAG file is shorter than its header";
  // The signature first: a file too short to hold it is no MAG file either.
  constexpr const char* kNoSignature = "Not a MAG file (no MAKI02 signature)";
  uint8_t fixed[30];
  read_exact(fixed, 6, kNoSignature);
  if (std::memcmp(fixed, "MAKI02", 6) != 0) fail(kNoSignature);
  read_exact(fixed + 6, sizeof fixed - 6, kShort);
  picture_.machine.assign(reinterpret_cast<const char*>(fixed + 8), 4);
  picture_.user.assign(reinterpret_cast<const char*>(fixed + 12), 18);

  // The comment runs from offset 30 to the first 0x1A, however long it is;
  // its start is kept for the caller's messages.
  for (;;) {
    if (buffered() == 0) fail("MAG file is shorter than its header (no 0x1A after the comment)");
    const size_t available = static_cast<size_t>(buffer_end_ - buffer_next_);
    const void* mark = std::memchr(buffer_next_, 0x1A, available);
    const size_t text = mark != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(mark) -
                                                               buffer_next_)
                                        : available;
    const size_t kept = std::min(text, MagPicture::comment_kept - picture_.comment.size());
    picture_.comment.append(reinterpret_cast<const char*>(buffer_next_), kept);
    const size_t taken = mark != nullptr ? text + 1 : text;
    buffer_next_ += taken;
    position_ += taken;
    if (mark != nullptr) break;
  }
  header_offset_ = position_;

  uint8_t header[32];
  read_exact(header, sizeof header, kShort);
  // header[0] is 0 in every file; a file where it is not is read all the
  // same, since nothing below depends on it.
  picture_.screen_mode = header[3];
  picture_.x0 = le16(header + 4);
  picture_.y0 = le16(header + 6);
  picture_.x1 = le16(header + 8);
  picture_.y1 = le16(header + 10);
  for (int i = 0; i < 5; ++i) declared_[i] = le32(header + 12 + 4 * i);
  if (picture_.x1 < picture_.x0) fail("MAG file: the picture's right column x1 is left of x0");
  if (picture_.y1 < picture_.y0) fail("MAG file: the picture's bottom row y1 is above y0");

  picture_.colors = (picture_.screen_mode & mag_mode_256_colors) != 0 ? 256 : 16;
  picture_.lines_200 = (picture_.screen_mode & mag_mode_200_lines) != 0;
  uint8_t palette[3 * 256];
  read_exact(palette, 3 * static_cast<size_t>(picture_.colors),
             "MAG file is shorter than its header (it ends inside the palette)");
  for (int i = 0; i < picture_.colors; ++i) {
    picture_.palette[i][0] = palette[3 * i + 1];
    picture_.palette[i][1] = palette[3 * i];
    picture_.palette[i][2] = palette[3 * i + 2];
  }

  const int unit = mag_unit_pixels(picture_.colors);
  units_ = picture_.x1 / unit - picture_.x0 / unit + 1;
  row_bytes_ = mag_unit_bytes * units_;
  skip_ = picture_.x0 % unit;
  picture_.width = picture_.x1 - picture_.x0 + 1;
  picture_.height = picture_.y1 - picture_.y0 + 1;
}

// --- Stream layout ----------------------------------------------------------

void MagDecoder::lay_out_streams(uint64_t memory_limit) {
  const uint64_t unit_count = static_cast<uint64_t>(units_) * static_cast<uint64_t>(picture_.height);
  const uint64_t header_end = 32 + 3 * static_cast<uint64_t>(picture_.colors);
  flag_a_.offset = declared_[0];
  flag_a_.size = (unit_count + 7) / 8;
  flag_b_.offset = declared_[1];
  flag_b_.size = declared_[2];
  pixels_.offset = declared_[3];
  pixels_.size = declared_[4];

  // At most one flag B byte a unit and two pixel bytes a word; a writer may
  // round a size up to whole 4-byte groups.
  if (flag_b_.size > (unit_count + 3) / 4 * 4)
    fail("MAG file: the flag B size is larger than the picture can use");
  if (pixels_.size > 4 * unit_count)
    fail("MAG file: the pixel data size is larger than the picture can use");

  Stream* order[3] = {&flag_a_, &flag_b_, &pixels_};
  for (Stream* s : order) {
    if (s->offset < header_end) fail(std::string("MAG file: the ") + s->name + " offset points into the header");
    s->offset += header_offset_;
  }
  // File order; an empty stream sorts before one at the same offset, so it
  // never counts as overlapping it.
  std::stable_sort(order, order + 3, [](const Stream* a, const Stream* b) {
    return a->offset != b->offset ? a->offset < b->offset : a->size < b->size;
  });
  Stream* last = nullptr;
  for (Stream* s : order) {
    if (s->size == 0) continue;
    if (last != nullptr && last->offset + last->size > s->offset) {
      if (last == &flag_a_)
        fail(std::string("MAG file: flag A is shorter than the picture needs (it runs into the ") +
             s->name + ")");
      fail(std::string("MAG file: the ") + last->name + " size reaches into the " + s->name);
    }
    last = s;
  }
  last->streamed = true;

  uint64_t held = 0;
  for (const Stream* s : order)
    if (!s->streamed) held += s->size;
  if (held > memory_limit)
    fail("MAG file: the streams before the last one are too large to hold");

  for (Stream* s : order) {
    if (s->size == 0) continue;
    skip_to(s->offset, std::string("MAG file: the ") + s->name + " offset points past the end of the file");
    if (s->streamed) {
      s->left = s->size;
      break;
    }
    hold(*s);
  }
  ends_[0] = order[0];
  ends_[1] = order[1];
  ends_[2] = order[2];
}

void MagDecoder::hold(Stream& stream) {
  // The vector grows with what the file really holds, never past the
  // declared size: a short file that claims large streams costs little.
  uint64_t remaining = stream.size;
  const std::string short_message =
      &stream == &flag_a_ ? "MAG file ends inside flag A"
                          : std::string("MAG file: the ") + stream.name + " size points past the end of the file";
  while (remaining > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffered(), remaining));
    if (n == 0) fail(short_message);
    if (stream.held.capacity() < stream.held.size() + n) {
      const uint64_t grown = std::max<uint64_t>(2 * stream.held.capacity(), kReadChunk);
      stream.held.reserve(static_cast<size_t>(std::min(grown, stream.size)));
    }
    stream.held.insert(stream.held.end(), buffer_next_, buffer_next_ + n);
    buffer_next_ += n;
    position_ += n;
    remaining -= n;
  }
  stream.next = stream.held.data();
  stream.end = stream.next + stream.held.size();
}

bool MagDecoder::ensure(Stream& stream, size_t count) {
  if (static_cast<size_t>(stream.end - stream.next) >= count) return true;
  if (!stream.streamed || buffer_.size() < 2 * count) return false;
  // What the stream holds and the buffer after it, moved to the front, and
  // the file read on behind them.
  const size_t held = static_cast<size_t>(stream.end - stream.next);
  const size_t kept = static_cast<size_t>(buffer_end_ - stream.next);
  std::memmove(buffer_.data(), stream.next, kept);
  stream.next = buffer_.data();
  stream.end = stream.next + held;
  buffer_next_ = stream.end;
  buffer_end_ = buffer_.data() + kept;
  while (static_cast<size_t>(buffer_end_ - buffer_next_) < count &&
         buffer_end_ < buffer_.data() + buffer_.size()) {
    const size_t got = source_.read(const_cast<uint8_t*>(buffer_end_),
                                    static_cast<size_t>(buffer_.data() + buffer_.size() - buffer_end_));
    if (got == 0) break;
    buffer_end_ += got;
  }
  const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer_end_ - buffer_next_, stream.left));
  stream.end += n;
  buffer_next_ += n;
  position_ += n;
  stream.left -= n;
  return static_cast<size_t>(stream.end - stream.next) >= count;
}

void MagDecoder::refill(Stream& stream) {
  if (!stream.streamed || stream.left == 0)
    fail(std::string("MAG file: ") + stream.name + " ends before the last row");
  const size_t n = static_cast<size_t>(std::min<uint64_t>(buffered(), stream.left));
  if (n == 0) fail(std::string("MAG file ends inside ") + (&stream == &pixels_ ? "the " : "") + stream.name);
  stream.next = buffer_next_;
  stream.end = buffer_next_ + n;
  buffer_next_ += n;
  position_ += n;
  stream.left -= n;
}

// The rest of the file as the header lays it out must be there, though no
// row needs it.
void MagDecoder::finish_streams() {
  for (const Stream* s : ends_) {
    const char* what = s->size == 0 ? " offset" : " size";
    skip_to(s->offset + s->size, std::string("MAG file: the ") + s->name + what +
                                     " points past the end of the file");
  }
}

void MagDecoder::open(uint64_t memory_limit) {
  open_header();
  open_streams(memory_limit);
}

void MagDecoder::open_header() { read_header(); }

void MagDecoder::open_streams(uint64_t memory_limit) {
  lay_out_streams(memory_limit);
  actions_.assign(static_cast<size_t>(units_), 0);
  rows_.assign(static_cast<size_t>(mag_rows_kept) * static_cast<size_t>(row_bytes_), 0);
  row_ = 0;
}

// --- Rows -------------------------------------------------------------------

void MagDecoder::decode_units_checked(uint8_t* row, const ptrdiff_t* where, int32_t first,
                                      int32_t end) {
  uint8_t* out = row + mag_unit_bytes * first;
  for (int32_t u = first; u < end; ++u) {
    if (flag_bits_left_ == 0) {
      flag_bits_ = next_byte(flag_a_);
      flag_bits_left_ = 8;
    }
    const bool changed = (flag_bits_ & 0x80) != 0;
    flag_bits_ = static_cast<uint8_t>(flag_bits_ << 1);
    --flag_bits_left_;
    if (changed) actions_[u] ^= next_byte(flag_b_);

    const uint8_t action = actions_[u];
    for (int half = 0; half < 2; ++half, out += 2) {
      const int n = half == 0 ? action >> 4 : action & 15;
      if (n == 0) {
        out[0] = next_byte(pixels_);
        out[1] = next_byte(pixels_);
        continue;
      }
      const int32_t word = 2 * u + half;
      if (word < mag_copy_dx[n]) fail("MAG file: a copy reaches left of the row's first word");
      if (row_ < mag_copy_dy[n]) fail("MAG file: a copy reaches above the first row");
      const uint8_t* source = out + where[n];
      out[0] = source[0];
      out[1] = source[1];
    }
  }
}

void MagDecoder::decode_units(uint8_t* row, const ptrdiff_t* where, int32_t first) {
  const uint8_t* flags_a = flag_a_.next;
  const uint8_t* flags_b = flag_b_.next;
  const uint8_t* pixels = pixels_.next;
  unsigned flag_bits = flag_bits_;
  int flag_bits_left = flag_bits_left_;
  uint8_t* const actions = actions_.data();
  uint8_t* out = row + mag_unit_bytes * first;
  for (int32_t u = first; u < units_; ++u, out += 4) {
    if (flag_bits_left == 0) {
      flag_bits = *flags_a++;
      flag_bits_left = 8;
    }
    if (flag_bits & 0x80) actions[u] ^= *flags_b++;
    flag_bits = (flag_bits << 1) & 0xFF;
    --flag_bits_left;
    const unsigned action = actions[u];
    // A literal word or a copied one, chosen without a jump: which comes
    // is as good as random.
    const unsigned high = action >> 4, low = action & 15;
    const uint8_t* source = high != 0 ? out + where[high] : pixels;
    pixels += high == 0 ? 2 : 0;
    std::memcpy(out, source, 2);
    source = low != 0 ? out + 2 + where[low] : pixels;
    pixels += low == 0 ? 2 : 0;
    std::memcpy(out + 2, source, 2);
  }
  flag_a_.next = flags_a;
  flag_b_.next = flags_b;
  pixels_.next = pixels;
  flag_bits_ = static_cast<uint8_t>(flag_bits);
  flag_bits_left_ = flag_bits_left;
}

void MagDecoder::row_indexes(const uint8_t* row, uint8_t* indexes) const {
  if (picture_.colors == 256) {
    std::memcpy(indexes, row + skip_, static_cast<size_t>(picture_.width));
    return;
  }
  for (int32_t x = 0; x < picture_.width; ++x) {
    const int32_t p = skip_ + x;
    const uint8_t pair = row[p >> 1];
    indexes[x] = (p & 1) != 0 ? pair & 15 : pair >> 4;
  }
}

void MagDecoder::read_row(uint8_t* indexes) {
  if (row_ >= picture_.height) fail("MAG decoder: no rows left");
  const auto ring_row = [&](int32_t y) {
    return rows_.data() + static_cast<size_t>(y % mag_rows_kept) * row_bytes_;
  };
  uint8_t* const row = ring_row(row_);
  // From a word to the word each copy nibble takes (for a row the copy can
  // reach): dy rows up in the ring, dx words left.
  ptrdiff_t where[16] = {};
  for (int n = 1; n < 16; ++n)
    if (row_ >= mag_copy_dy[n])
      where[n] = (ring_row(row_ - mag_copy_dy[n]) - row) - 2 * mag_copy_dx[n];

  // Copies reach 4 words left at most, the first two units' words; and 16
  // rows up. A unit takes a bit of flag A, a flag B byte and 4 pixel bytes
  // at most.
  constexpr int32_t kUnitsNearTheLeft = 2;
  const int32_t checked = std::min(units_, kUnitsNearTheLeft);
  decode_units_checked(row, where, 0, checked);
  const auto rest = static_cast<size_t>(units_ - checked);
  const bool unchecked = row_ >= mag_copy_dy[15] && ensure(flag_a_, rest / 8 + 1) &&
                         ensure(flag_b_, rest) && ensure(pixels_, 4 * rest);
  if (unchecked)
    decode_units(row, where, checked);
  else
    decode_units_checked(row, where, checked, units_);

  row_indexes(row, indexes);
  if (++row_ == picture_.height) finish_streams();
}
