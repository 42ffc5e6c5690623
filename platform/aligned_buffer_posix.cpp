/*
 * Gets page-aligned memory from posix_memalign, using 4096 when sysconf reports no page size. On a
 * zero size or a failure, data_ stays null.
 */
#include "platform/aligned_buffer.h"

#include <cstdlib>
#include <unistd.h>

AlignedBuffer::AlignedBuffer(size_t size) {
  if (size == 0) return;
  long page = sysconf(_SC_PAGESIZE);
  void* memory = nullptr;
  if (posix_memalign(&memory, page > 0 ? static_cast<size_t>(page) : 4096, size) != 0) return;
  data_ = static_cast<unsigned char*>(memory);
  size_ = size;
}

AlignedBuffer::~AlignedBuffer() { free(data_); }
