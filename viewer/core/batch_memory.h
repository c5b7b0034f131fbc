// The memory of the planar row batches decode_run hands the modules. A
// wide image's batch is large (3 MiB for 65500 pixels in 4:2:0: 16 rows of
// three planes), and each of its small pages costs a fault the first time
// a batch reaches it. From 2 MiB on, the block starts on a 2 MiB boundary
// and asks the system for huge pages, so that each whole 2 MiB of it comes
// with one fault; the rest keeps small pages, so the block holds no more
// memory than it was asked for. Smaller blocks come from the heap.
#pragma once

#include <cstddef>
#include <cstdint>

class BatchMemory {
 public:
  // data() is null when the system has no memory for it.
  explicit BatchMemory(size_t size);
  ~BatchMemory();
  BatchMemory(const BatchMemory&) = delete;
  BatchMemory& operator=(const BatchMemory&) = delete;

  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
  size_t mapped_ = 0;  // the bytes mapped at data_; 0 for a block from the heap
};
