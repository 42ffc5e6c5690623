/*
 * Succeeds only when the read works and delivers all `count` bytes, so a short read at the
 * source's end fails.
 */
#include "common/byte_source.h"

bool ReadExactly(ByteSource& source, uint64_t offset, void* buffer, size_t count) {
  size_t delivered = 0;
  return source.ReadAt(offset, buffer, count, &delivered) && delivered == count;
}
