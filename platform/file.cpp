// What the two systems' files share: the copy through a buffer.
#include "platform/file.h"

File::Copied File::CopyThrough(File& source, uint64_t position, size_t count, AlignedBuffer& buffer,
                               size_t* delivered) {
  *delivered = 0;
  while (*delivered < count) {
    const size_t left = count - *delivered;
    const size_t step = left < buffer.size() ? left : buffer.size();
    size_t got = 0;
    if (!source.ReadAt(position + *delivered, buffer.get(), step, &got)) {
      return Copied::kReadFailed;
    }
    if (got == 0) break;  // the source ended
    if (!Write(buffer.get(), got)) return Copied::kWriteFailed;
    *delivered += got;
  }
  return Copied::kYes;
}
