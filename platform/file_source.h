// An open file read as a ByteSource by the readers of disc images.
#pragma once

#include "common/byte_source.h"
#include "platform/file.h"

class FileSource : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override;

 private:
  File& file_;
};
