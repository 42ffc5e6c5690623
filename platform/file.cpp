// What the two systems' files share: the copy through a buffer, and what a
// failed open means.
#include "platform/file.h"

#include "common/text.h"
#include "platform/interrupt.h"

// Reads and writes one buffer's worth per step, adding to *delivered. For example, 3 MiB through a
// 1 MiB buffer takes three steps.
File::Copied File::CopyThrough(File& source, uint64_t position, size_t count, AlignedBuffer& buffer,
                               size_t* delivered) {
  *delivered = 0;
  while (*delivered < count) {
    // Checked before each step, so an interruption waits at most one buffer's read and write.
    if (Interrupted()) return Copied::kInterrupted;
    const size_t left = count - *delivered;
    const size_t step = left < buffer.size() ? left : buffer.size();
    size_t got = 0;
    if (!source.ReadAt(position + *delivered, buffer.get(), step, &got)) {
      return Copied::kReadFailed;
    }
    // A short source still returns kYes, so callers compare *delivered with count.
    if (got == 0) break;  // the source ended
    if (!Write(buffer.get(), got)) return Copied::kWriteFailed;
    *delivered += got;
  }
  return Copied::kYes;
}

// Folder and device cases set *missing_or_no_file true without asking the system. Otherwise it is
// true only when the path does not exist.
std::string WhyNotOpened(File::Opened opened, const std::string& path, bool* missing_or_no_file) {
  *missing_or_no_file = true;
  switch (opened) {
    case File::Opened::kFolder:
      return Shown(path) + " is a folder, not a file";
    case File::Opened::kNotAFile:
      return Shown(path) + " is a device or a pipe, not a file";
    case File::Opened::kYes:
    case File::Opened::kFailed:
      break;
  }
  // Taken before FileExists, whose own checks could otherwise replace it.
  const std::string why = SystemErrorText();
  *missing_or_no_file = !FileExists(path);
  return WithReason("cannot open " + Shown(path), why);
}
