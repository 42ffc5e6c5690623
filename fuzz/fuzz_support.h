// What the fuzz targets share: sources made of the fuzzer's bytes, and the
// check that ends a run when a property does not hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/byte_source.h"

// The fuzzer's bytes, then zeros up to `size`: long images from short inputs.
class PaddedSource : public ByteSource {
 public:
  PaddedSource(const std::string& bytes, uint64_t size) : bytes_(bytes), size_(size) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    *delivered =
        offset >= size_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    std::memset(buffer, 0, *delivered);
    if (offset < bytes_.size()) {
      size_t real = std::min<size_t>(*delivered, bytes_.size() - static_cast<size_t>(offset));
      std::memcpy(buffer, bytes_.data() + offset, real);
    }
    return true;
  }

 private:
  const std::string& bytes_;
  uint64_t size_;
};

inline void Check(bool condition) {
  if (!condition) std::abort();
}
