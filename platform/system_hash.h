// MD5 or SHA-1 of a run of bytes, from the system's own library: OpenSSL's
// libcrypto on POSIX (system_hash_posix.cpp), CNG on Windows
// (system_hash_win32.cpp), whose bcrypt.dll is loaded when first needed so
// that the exes still start on a Windows without it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

enum class HashAlgorithm { kMd5, kSha1 };

class SystemHash {
 public:
  explicit SystemHash(HashAlgorithm algorithm);
  ~SystemHash();
  SystemHash(const SystemHash&) = delete;
  SystemHash& operator=(const SystemHash&) = delete;

  // 16 for MD5, 20 for SHA-1.
  size_t digest_size() const;

  // Readies a new run of bytes; false, with the reason in `*error`, when the
  // system's library cannot be had or refuses the algorithm. Whatever was
  // added before is dropped.
  bool Start(std::string* error);
  // Adds the next bytes of the run. A failure of the library is kept for
  // Finish to report.
  void Add(const void* data, size_t count);
  // Writes the digest of the run to `digest` (digest_size() bytes); false,
  // with the reason, when the library failed on the way.
  bool Finish(unsigned char* digest, std::string* error);

 private:
  struct State;
  HashAlgorithm algorithm_;
  std::unique_ptr<State> state_;
};
