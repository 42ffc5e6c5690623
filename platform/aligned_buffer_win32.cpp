#include "platform/aligned_buffer.h"

#include <windows.h>

// Whole pages of their own, on a boundary of 64 KiB.
AlignedBuffer::AlignedBuffer(size_t size) {
  if (size == 0) return;
  data_ = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (data_ != nullptr) size_ = size;
}

AlignedBuffer::~AlignedBuffer() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}
