// The size, CRC32, MD5 and SHA-1 of a run of bytes, as DAT files list a
// file, all three computed from one pass over the bytes. CRC32 comes from
// zlib on both systems, MD5 and SHA-1 from the system's library
// (system_hash.h). MD5, the slowest of the three, runs on a helper thread
// beside the caller's, which does SHA-1 and CRC32: the whole goes at about
// the speed of MD5 alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/aligned_buffer.h"
#include "platform/helper_thread.h"
#include "platform/system_hash.h"

struct Digests {
  uint64_t size = 0;
  std::string crc32;  // 8 lowercase hex digits
  std::string md5;    // 32 lowercase hex digits
  std::string sha1;   // 40 lowercase hex digits
};

class Checksums {
 public:
  Checksums();
  ~Checksums();
  Checksums(const Checksums&) = delete;
  Checksums& operator=(const Checksums&) = delete;

  // Readies a new run of bytes; false, with the reason in `*error`, when the
  // system's library cannot be had (Windows: bcrypt.dll missing, or MD5 or
  // SHA-1 refused).
  bool Start(std::string* error);
  // Adds the next `count` bytes of the run, any number of times. The bytes
  // are taken at once: the caller may reuse its buffer on return.
  void Add(const void* data, size_t count);
  // The checksums of the bytes added since Start; false, with the reason,
  // when the library failed on the way. Start begins the next run.
  bool Finish(Digests* digests, std::string* error);

 private:
  static void HashBlock(void* self);
  void HandOver();

  SystemHash md5_{HashAlgorithm::kMd5};
  SystemHash sha1_{HashAlgorithm::kSha1};
  bool started_ = false;
  uint64_t size_ = 0;
  uint32_t crc_ = 0;
  // The bytes for MD5 gather in one block while the helper hashes the other.
  AlignedBuffer blocks_[2];
  unsigned char* filling_ = nullptr;
  unsigned char* hashing_ = nullptr;
  size_t filled_ = 0;
  size_t to_hash_ = 0;
  // Last, so that it ends before what its job uses goes.
  HelperThread helper_;
};
