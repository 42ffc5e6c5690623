// Where the readers of disc images get their bytes: a file, or memory in
// tests and fuzzing. The readers never see a file handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource {
 public:
  // A decoder that an image's file is read through is owned as a source.
  virtual ~ByteSource() = default;

  // Reads up to `count` bytes at `offset`; fewer at the end of the source.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) = 0;
  // Whether any of the `count` bytes at `offset` were made again by a
  // decoder rather than read as they were stored: right by their making, a
  // check of them would prove nothing.
  virtual bool Rebuilt(uint64_t, uint64_t) { return false; }

  // For a source that decodes what it reads and can check the whole of it
  // (an ECM stream's closing EDC): reads what has not been read in order
  // yet, and tells whether it checks out. False when a read failed or it
  // does not check out, Damage() saying why in that case. Others have
  // nothing to check.
  virtual bool CheckWhole() { return true; }
  // Why the bytes cannot be trusted, once that is known, in one sentence to
  // follow "<image path>: "; empty before, and for a source that does not
  // decode.
  virtual std::string Damage() const { return std::string(); }
};

// Whether all `count` bytes at `offset` could be read.
bool ReadExactly(ByteSource& source, uint64_t offset, void* buffer, size_t count);
