/*
 * Forwards each positioned read unchanged to the wrapped File's ReadAt.
 */
#include "platform/file_source.h"

bool FileSource::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) {
  return file_.ReadAt(offset, buffer, count, delivered);
}
