// Zeroed memory for the machine's large stores (the upper memory, the
// graphics pages, a board's frame), taken from the system as it comes: a
// page of it costs nothing until a run first touches it, and a run that
// never touches it (a board display never reaches the graphics pages)
// never pays for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pc98 {

class ZeroedMemory {
 public:
  explicit ZeroedMemory(size_t size);

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }

 private:
  struct Release {
    void operator()(uint8_t* bytes) const;
  };
  std::unique_ptr<uint8_t[], Release> bytes_;
};

}  // namespace pc98
