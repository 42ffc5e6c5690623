// The checksums of an image's file, made from the bytes that the
// conversion reads anyway: each byte passes the digests once, in the order
// of the file, and what the conversion does not read (a header, a table, an
// audio track that is not written) is read for them at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "platform/checksums.h"
#include "verify/dat_file.h"

// Makes a part's bytes out of the file's frames rather than taking them as
// they lie: a CHD image's frames of 2448 bytes become a careful rip's
// sectors of 2352.
class FrameShaper {
 public:
  virtual ~FrameShaper() = default;
  virtual size_t frame_size() const = 0;
  // Writes what frame `index` of the part (from its start) becomes into
  // `out`, which holds frame_size() bytes; returns how many bytes that is.
  virtual size_t Shape(const unsigned char* frame, uint64_t index, unsigned char* out) const = 0;
};

class HashedFile : public ByteSource {
 public:
  // Hashes `file` of `size` bytes as it is read through this source.
  HashedFile(ByteSource& file, uint64_t size) : file_(file), size_(size) {}

  // Readies the digests of the whole file, and of each part [from, to)
  // named as a file of its own (a track's bytes, "disc (Track 2).bin"). A
  // part with a shaper is hashed as its frames become; it spans whole
  // frames.
  struct Part {
    uint64_t from = 0, to = 0;
    std::string name;
    unsigned track = 0;
    std::shared_ptr<const FrameShaper> shaper;
  };
  bool Start(const std::vector<Part>& parts, std::string* error);

  // Reads as the file does; what passes the digests' place, after the
  // bytes before it that were not read, goes through them.
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override;
  bool Rebuilt(uint64_t offset, uint64_t count) override { return file_.Rebuilt(offset, count); }

  // Reads what was not read yet, and gives the file's checksums and its
  // parts'. False with `*error` when a read or the checksums failed.
  bool Finish(Digests* whole, std::vector<ImageFile>* parts, std::string* error);

 private:
  bool IsWhole(const Part& part) const { return part.from == 0 && part.to == size_; }
  bool HashUpTo(uint64_t offset);
  void Hash(const unsigned char* bytes, size_t count);
  void HashFrames(size_t part, const unsigned char* bytes, size_t count);

  ByteSource& file_;
  const uint64_t size_;
  uint64_t hashed_ = 0;  // the bytes before it have passed the digests
  Checksums whole_;
  std::vector<Part> parts_;
  std::vector<std::unique_ptr<Checksums>> part_sums_;
  // For a shaped part: the start of a frame that a read cut, the frames
  // hashed, and room for one made.
  struct FrameState {
    std::vector<unsigned char> started;
    uint64_t done = 0;
    std::vector<unsigned char> made;
  };
  std::vector<FrameState> frames_;
  std::string failure_;
};

// The checksums of a whole file, read once.
bool HashWholeFile(const std::string& path, Digests* digests, std::string* error);
