/*
 * Serves rows of a regular file by offset from one block in memory. SeekableInput::open has to
 * succeed before its other calls are used; RowsFromEnd keeps a copy of it, and row reads a new
 * block only when the wanted row is not wholly in the current one.
 */
#include "readers/rows_from_end.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// As the raw row reader's blocks: few system calls, still in the cache.
constexpr uint64_t block_size = 256 * 1024;
constexpr size_t slack = 16;

}  // namespace

bool SeekableInput::open(std::FILE* in) {
  const int fd = fileno(in);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (ftello(in) < 0) return false;
  in_ = in;
  fd_ = fd;
  return true;
}

uint64_t SeekableInput::size() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t SeekableInput::position() const { return static_cast<uint64_t>(ftello(in_)); }

bool SeekableInput::read_at(uint64_t offset, uint8_t* bytes, size_t count) const {
  while (count > 0) {
    const ssize_t got = pread(fd_, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before count bytes; a merely short read goes round again for the
    // rest.
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

void RowsFromEnd::start(const SeekableInput& file, std::vector<uint64_t> offsets) {
  file_ = file;
  offsets_ = std::move(offsets);
  known_from_ = 0;
  block_start_ = block_end_ = 0;
}

const uint8_t* RowsFromEnd::row(int32_t s) {
  const uint64_t begin = offsets_[s];
  const uint64_t end = offsets_[s + 1];
  // The last test catches an empty row at offset 0, which would otherwise seem held before any
  // block is read.
  if (begin < block_start_ || end > block_end_ || block_end_ == 0) {
    // The block ends with this row and reaches back over as many whole
    // rows before it as fit (at least this one).
    int32_t first = s;
    while (first > known_from_ && end - offsets_[first - 1] <= block_size) --first;
    // With rows of 100000 bytes, two fit in 262144, so asking for row 9 starts the block at row 8.
    block_start_ = offsets_[first];
    block_end_ = end;
    const size_t bytes = static_cast<size_t>(block_end_ - block_start_);
    if (block_.size() < bytes + slack) block_.resize(bytes + slack);
    if (!file_.read_at(block_start_, block_.data(), bytes)) {
      // A failed read may have overwritten part of the block, so it is marked empty.
      block_start_ = block_end_ = 0;
      return nullptr;
    }
  }
  return block_.data() + (begin - block_start_);
}

void RowsFromEnd::release() {
  offsets_ = {};
  block_ = {};
}
