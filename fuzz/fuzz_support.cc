/*
 * Prepares a process for many runs and feeds them from memory. The first scratch_dir call makes
 * the directory and registers its removal. Failed system calls here mostly abort, because drivers
 * catch FuzzStop as an ordinary end of a run.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "common/error_reporter.h"

void fuzz_setup() {
  ErrorReporter::fail_hook = [] { throw FuzzStop{}; };
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  setenv("PC98_SCREEN", "none", 1);
}

MemoryFile::MemoryFile(const uint8_t* data, size_t size) {
  // fmemopen wants a buffer even for an empty stream.
  static char empty[1];
  // The stream reads the caller's bytes in place, so they must outlive it; mode rb never writes
  // through the cast pointer.
  file_ = fmemopen(size ? const_cast<uint8_t*>(data) : reinterpret_cast<uint8_t*>(empty), size,
                   "rb");
  if (file_ == nullptr) std::abort();
}

MemoryFile::~MemoryFile() { std::fclose(file_); }

namespace {

std::string make_scratch_dir() {
  // mkdtemp replaces the X characters in place, so pattern ends up holding the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "pc98fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void remove_scratch_dir() {
  // Given an error_code, remove_all reports a file system error there instead of throwing out of
  // an exit handler.
  std::error_code ignored;
  std::filesystem::remove_all(scratch_dir(), ignored);
}

}  // namespace

const std::string& scratch_dir() {
  // Never destroyed: the exit handler that removes the directory needs it.
  static const std::string* const dir = [] {
    const std::string* made = new std::string(make_scratch_dir());
    std::atexit(remove_scratch_dir);
    return made;
  }();
  return *dir;
}

void put_scratch_file(const std::string& path, bool present, std::string_view text) {
  if (!present) {
    unlink(path.c_str());
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

uint8_t InputBytes::byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

std::string InputBytes::take(size_t count) {
  // With 4 bytes left, take(10) returns those 4 and size_ reaches 0 instead of wrapping.
  if (count > size_) count = size_;
  std::string taken(reinterpret_cast<const char*>(data_), count);
  data_ += count;
  size_ -= count;
  return taken;
}
