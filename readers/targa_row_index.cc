#include "readers/targa_row_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/work_threads.h"

namespace {

using targa::kLongestPacket;
using targa::PacketState;

// The file from a place on, read in blocks as a packet walk takes it (the
// Source of targa::unpack_row), 16 bytes of room past what it holds.
class FileAt {
 public:
  FileAt(int fd, uint64_t at, uint64_t end)
      : fd_(fd), block_(kBlockBytes + 16), base_(at), read_to_(at), end_(end) {
    next_ = last_ = block_.data();
  }
  bool ensure(size_t count) { return available() >= count || refill(count); }
  const uint8_t* data() const { return next_; }
  size_t available() const { return static_cast<size_t>(last_ - next_); }
  void take(size_t count) { next_ += count; }
  uint64_t position() const { return base_ + static_cast<uint64_t>(next_ - block_.data()); }

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;

  // What is left moves to the front and the file is read on after it.
  bool refill(size_t count) {
    const size_t kept = available();
    base_ = position();
    std::copy(next_, last_, block_.data());
    next_ = block_.data();
    last_ = next_ + kept;
    while (available() < count && read_to_ < end_) {
      const size_t room = kBlockBytes - available();
      const ssize_t got = pread(fd_, last_,
                                static_cast<size_t>(std::min<uint64_t>(room, end_ - read_to_)),
                                static_cast<off_t>(read_to_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      last_ += got;
      read_to_ += static_cast<uint64_t>(got);
    }
    return available() >= count;
  }

  int fd_;
  std::vector<uint8_t> block_;
  uint8_t* next_;
  uint8_t* last_;     // past the bytes held
  uint64_t base_;     // the file offset of block_[0]
  uint64_t read_to_;  // the file offset read up to
  uint64_t end_;
};

// The first packets a segment's walk stands on, where the true walk may
// meet it. A walk among packets that begin one byte in n lands on one of
// them about once in n steps: a photograph's packets begin every twenty
// bytes or so, a noisy picture's in long literals of 4-byte pixels every
// 513, and 4096 steps miss them all once in e^8 even then (the rows are
// then found by one walk from the front).
constexpr size_t kMeetingPackets = 4096;

struct SegmentWalk {
  uint64_t start = 0, end = 0;  // the segment's bytes
  // Where its first packets begin, from start, and the pixels walked
  // before each (within 32 bits: kMeetingPackets packets of at most 513
  // bytes and 128 pixels).
  std::vector<uint32_t> first_at;
  std::vector<uint32_t> first_pixels;
  uint64_t stop_at = 0;  // the first packet at or past end, or where the file ran out
  uint64_t pixels = 0;   // the pixels walked before stop_at
  bool cut = false;      // the file ran out inside a packet before end
};

using targa::packet_bytes;
using targa::packet_pixels;

// The packet where in stands, walked over, its pixels counted; false when
// the file runs out inside it.
bool step_packet(FileAt& in, size_t pixel_bytes, uint64_t& pixels) {
  if (!in.ensure(1) || !in.ensure(packet_bytes(*in.data(), pixel_bytes))) return false;
  const uint32_t header = *in.data();
  in.take(packet_bytes(header, pixel_bytes));
  pixels += static_cast<uint64_t>(packet_pixels(header));
  return true;
}

// Packets whose bytes are all held, with no check a packet: the walk up
// to (and not past) bytes from where it stands.
void walk_held(FileAt& in, uint64_t bytes, size_t pixel_bytes, uint64_t& pixels) {
  const uint8_t* p = in.data();
  const uint8_t* const first = p;
  const uint8_t* const limit =
      p + std::min<uint64_t>(in.available() - kLongestPacket + 1, bytes);
  while (p < limit) {
    const uint32_t header = *p;
    p += packet_bytes(header, pixel_bytes);
    pixels += static_cast<uint64_t>(packet_pixels(header));
  }
  in.take(static_cast<size_t>(p - first));
}

void walk_segment(int fd, uint64_t file_end, size_t pixel_bytes, SegmentWalk& w) {
  FileAt in(fd, w.start, file_end);
  uint64_t pixels = 0;
  w.first_at.reserve(kMeetingPackets);
  w.first_pixels.reserve(kMeetingPackets);
  for (;;) {
    const uint64_t at = in.position();
    if (at >= w.end) break;
    if (w.first_at.size() == kMeetingPackets && in.ensure(kLongestPacket)) {
      walk_held(in, w.end - at, pixel_bytes, pixels);
      continue;
    }
    const uint64_t before = pixels;
    if (!step_packet(in, pixel_bytes, pixels)) {
      w.cut = true;
      break;
    }
    if (w.first_at.size() < kMeetingPackets) {
      w.first_at.push_back(static_cast<uint32_t>(at - w.start));
      w.first_pixels.push_back(static_cast<uint32_t>(before));
    }
  }
  w.stop_at = in.position();
  w.pixels = pixels;
}

// Where the true walk stands as the segment begins: its place and the
// pixels before it.
struct Meeting {
  uint64_t at;
  uint64_t pixels;
};

// Carries the true walk from where the segments before left it into each
// segment until it meets that segment's walk; false where it does not.
bool meet_walks(int fd, uint64_t file_end, size_t pixel_bytes, const std::vector<SegmentWalk>& walks,
                std::vector<Meeting>& meetings) {
  meetings.assign(walks.size(), Meeting{});
  meetings[0] = {walks[0].start, 0};
  uint64_t at = walks[0].stop_at, pixels = walks[0].pixels;
  for (size_t k = 1; k < walks.size(); ++k) {
    if (walks[k - 1].cut) return false;
    const SegmentWalk& w = walks[k];
    FileAt in(fd, at, file_end);
    size_t j = 0;
    for (;;) {
      while (j < w.first_at.size() && w.start + w.first_at[j] < at) ++j;
      if (j == w.first_at.size()) return false;
      if (w.start + w.first_at[j] == at) break;
      if (!step_packet(in, pixel_bytes, pixels)) return false;
      at = in.position();
    }
    meetings[k] = {at, pixels};
    // From the meeting on the segment's walk is the true one: its count
    // from there on is the true count.
    pixels = pixels - w.first_pixels[j] + w.pixels;
    at = w.stop_at;
  }
  return true;
}

uint64_t rows_begun_before(uint64_t pixels, int32_t width, int32_t height) {
  return std::min<uint64_t>((pixels + static_cast<uint64_t>(width) - 1) / static_cast<uint64_t>(width),
                            static_cast<uint64_t>(height));
}

// The rows whose first pixel lies from meeting k to meeting k + 1, walked
// row by row from meeting k as the whole-file walk walks them; false when
// the file runs out.
bool index_segment_rows(const TargaPackets& file, uint64_t file_end, const std::vector<Meeting>& meetings,
                        size_t k, const TargaRowIndex& index) {
  const int32_t width = file.width;
  const uint64_t first = rows_begun_before(meetings[k].pixels, width, file.height);
  const uint64_t end = k + 1 < meetings.size()
                           ? rows_begun_before(meetings[k + 1].pixels, width, file.height)
                           : static_cast<uint64_t>(file.height);
  if (first >= end) return true;
  FileAt in(file.fd, meetings[k].at, file_end);
  PacketState state{};
  const auto into_row = static_cast<int32_t>(meetings[k].pixels % static_cast<uint64_t>(width));
  if (into_row != 0 &&
      !targa::unpack_row<false>(state, in, file.pixel_bytes, nullptr, width - into_row))
    return false;
  for (uint64_t r = first; r < end; ++r) {
    index.offsets[r] = in.position();
    index.states[r] = state;
    if (!targa::unpack_row<false>(state, in, file.pixel_bytes, nullptr, width)) return false;
  }
  if (end == static_cast<uint64_t>(file.height)) index.offsets[end] = in.position();
  return true;
}

}  // namespace

struct TargaRowFinder::Walks {
  TargaPackets file;
  uint64_t file_end;
  std::vector<Meeting> meetings;
  size_t segments_left;  // the segments whose rows are still to be found
};

TargaRowFinder::TargaRowFinder() = default;
TargaRowFinder::~TargaRowFinder() = default;

bool TargaRowFinder::start(const TargaPackets& file, int segments, const TargaRowIndex& index) {
  release();
  struct stat st;
  if (segments < 2 || file.width < 1 || file.height < 1 || fstat(file.fd, &st) != 0 ||
      static_cast<uint64_t>(st.st_size) <= file.data_start)
    return false;
  const auto file_end = static_cast<uint64_t>(st.st_size);
  const auto pixel_bytes = static_cast<size_t>(file.pixel_bytes);
  const uint64_t bytes = file_end - file.data_start;
  // The last of the segments is split in four: its rows are walked again
  // before the first row is served, the others' while rows are made.
  const size_t parts = static_cast<size_t>(segments) + 3;
  const uint64_t quarters = 4 * static_cast<uint64_t>(segments);
  auto boundary = [&](size_t k) {
    const uint64_t q = k < parts - 4 ? 4 * k : quarters - (parts - k);
    return file.data_start + bytes * q / quarters;
  };
  std::vector<SegmentWalk> walks(parts);
  for (size_t k = 0; k < parts; ++k) {
    walks[k].start = boundary(k);
    walks[k].end = k + 1 < parts ? boundary(k + 1) : file_end;
  }
  {
    WorkThreads threads(segments);
    threads.run(static_cast<int>(parts), [&](int k) {
      walk_segment(file.fd, file_end, pixel_bytes, walks[static_cast<size_t>(k)]);
    });
  }
  std::vector<Meeting> meetings;
  if (!meet_walks(file.fd, file_end, pixel_bytes, walks, meetings)) return false;
  walks_ = std::make_unique<Walks>(Walks{file, file_end, std::move(meetings), walks.size()});
  known_from_ = file.height;
  index.offsets.assign(static_cast<size_t>(file.height) + 1, 0);
  index.states.assign(static_cast<size_t>(file.height), PacketState{});
  return true;
}

bool TargaRowFinder::find_earlier_rows(const TargaRowIndex& index) {
  if (!walks_ || walks_->segments_left == 0) return false;
  const size_t k = --walks_->segments_left;
  if (!index_segment_rows(walks_->file, walks_->file_end, walks_->meetings, k, index)) return false;
  known_from_ = static_cast<int32_t>(
      rows_begun_before(walks_->meetings[k].pixels, walks_->file.width, walks_->file.height));
  return true;
}

void TargaRowFinder::release() {
  walks_.reset();
  known_from_ = 0;
}
