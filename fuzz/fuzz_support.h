// What every fuzz target shares: failures that unwind to the driver instead
// of ending the process, the input bytes as a stream, and a directory of
// its own for the files a program writes beside its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Thrown by ErrorReporter::fail once fuzz_setup has run; each driver
// catches it around one run.
struct FuzzStop {};

// Once per process: fail unwinds, standard output (progress bars) goes to
// /dev/null, the live view of the emulated machine is off.
void fuzz_setup();

// The bytes as a read-only stream, closed when the object goes.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// A directory made once per process and removed at its exit.
const std::string& scratch_dir();

// Writes text to path when present, else removes path.
void put_scratch_file(const std::string& path, bool present, std::string_view text);

// Bytes taken from the front of a fuzz input, zeros once it is used up.
class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte();
  uint16_t le16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  const uint8_t* rest() const { return data_; }
  size_t rest_size() const { return size_; }
  // The next count bytes (fewer at the end), then the input after them.
  std::string take(size_t count);

 private:
  const uint8_t* data_;
  size_t size_;
};
