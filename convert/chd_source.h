// The logical data of a CHD image (the disc's sectors as the image keeps
// them: CD frames of 2448 bytes, or a DVD's 2048-byte sectors) as a
// ByteSource, for the disc that ChdDisc (disc/chd_image.h) describes.
//
// Hunks are decoded on threads: reads that go on in order have the hunks
// after them decoded ahead, a few runs of about 256 KiB for each thread, so
// that memory stays bounded however large the image; other reads (a file
// system's blocks before the stream) decode what they need at once. Every
// hunk's CRC16 is checked. Copies of earlier hunks (SELF) are served from
// what was decoded, parts of a parent image (PARENT) are read from the
// parent's own ChdSource.
//
// Reads that reach the end of the data in order, from its start, also
// check the image's SHA-1 of it on the way: the read that takes the last
// bytes fails when it does not match, so that nothing made from them is
// kept. A read that fails (a damaged hunk, a file that cannot be read or
// has become shorter, a wrong SHA-1) returns false, and failure() and
// problem() tell why; Damage() says it to the engine, and a read of the
// file that failed on one of the threads leaves the system's reason set in
// the reader's thread, as a read of its own would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/byte_source.h"
#include "disc/chd_image.h"

class ChdSource final : public ByteSource {
 public:
  ChdSource();
  // Waits for the threads' hunks in hand. A parent must outlive its child.
  ~ChdSource();
  ChdSource(const ChdSource&) = delete;
  ChdSource& operator=(const ChdSource&) = delete;

  // Readies the data of `layout`, read by ReadChd from `file`, which must
  // outlive this source; the layout is its own. `parent` is the opened
  // source of the image's
  // parent, or nullptr: it must be the one whose SHA-1 the image names
  // (header.parent_sha1 is the parent's header.sha1; ReadChdHeader reads it
  // from a file alone). `threads` is how many hunks are decoded at once: 1
  // decodes in the reader's thread alone, 0 as many as the processors.
  // Checks the metadata against the image's SHA-1. kRefused with `problem`
  // (to follow "<path>: ") when the parent is needed but missing or is
  // another image, or the metadata is damaged; kReadFailed when the file
  // could not be read (SystemErrorText() tells why).
  ReadResult Open(ChdLayout layout, ByteSource& file, ChdSource* parent, unsigned threads,
                  std::string* problem);

  // Of the logical data; 0 before Open has succeeded.
  uint64_t size() const;
  const ChdLayout& layout() const;

  // May be called from several threads at once. Defined here, so that the
  // class has no key function: its vtable comes with the code that
  // constructs it (as EcmSource's does).
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    return Read(offset, buffer, count, delivered);
  }

  // Why the last read that returned false failed: kDamaged with a sentence
  // that follows "<path>: " (which names the hunk and its sectors, or says
  // that the data does not match its SHA-1), kReadFailed with the system's
  // reason for a read of the image's file that failed.
  enum class Failure { kNone, kReadFailed, kDamaged };
  Failure failure() const;
  std::string problem() const;

  // How the SHA-1 of the data stands: not stored (uncompressed images),
  // not checked yet (the data has not all been read in order), not to be
  // checked (the system's SHA-1 cannot be had: Windows without CNG), matched,
  // or not matched (and every read fails from then on).
  enum class Sha1Check { kNotStored, kNotYet, kUnavailable, kMatched, kMismatched };
  Sha1Check sha1_check() const;

  // Reads the data from where reading in order stopped up to its end, so
  // that its SHA-1 is checked: for a conversion that did not need all of
  // it. False, as a read, when that fails.
  bool ReadRest();

  // The engine's terms: the rest read, so that the SHA-1 is checked; and
  // what problem() says of a damaged image, empty before and for a read of
  // the file that failed.
  bool CheckWhole() override { return ReadRest(); }
  std::string Damage() const override {
    return failure() == Failure::kDamaged ? problem() : std::string();
  }

 private:
  bool Read(uint64_t offset, void* buffer, size_t count, size_t* delivered);

  struct Engine;
  std::unique_ptr<Engine> engine_;
};
