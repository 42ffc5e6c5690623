// Memory for file data that starts on a page boundary: what every copy of
// file data goes through. The system copies into and out of such memory
// faster than into memory from new[], which starts 16 bytes past a page
// boundary (that copy was two fifths of a 2048-byte extraction's time).
// posix_memalign on POSIX (aligned_buffer_posix.cpp), VirtualAlloc on
// Windows (aligned_buffer_win32.cpp).
#pragma once

#include <cstddef>

class AlignedBuffer {
 public:
  // `size` bytes, or none (false) when the memory cannot be had or `size`
  // is 0.
  explicit AlignedBuffer(size_t size);
  ~AlignedBuffer();
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  unsigned char* get() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
};
