// ECM files: a disc image with the bytes that can be regenerated taken out
// (sync, address, mode and check bytes of its data sectors), read as the
// image it was made from, so that every image reader works on it unchanged.
//
// The stream is "ECM\0", then records, each a type and a count and then
// what the type keeps: type 0 `count` bytes as they are; type 1 `count`
// Mode 1 sectors as address and user data; types 2 and 3 `count` Mode 2
// Form 1 and Form 2 sectors as subheader and user data, with neither sync
// nor header. Type 0 with the count 2^32 ends the stream, and the EDC of
// the whole image follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/disc.h"

// What an ECM stream starts with: "ECM" and a zero byte.
constexpr unsigned char kEcmMark[4] = {'E', 'C', 'M', 0};

// Whether the EDC and the P and Q parity of the sectors are rebuilt.
// Computed, they make the image the one the stream was made from, byte for
// byte, and its closing EDC can be checked; left zero, they are the only
// bytes that differ, which a reader of user data alone may not mind.
enum class CheckBytes { kLeftZero, kComputed };

// What is known of the stream's closing EDC, the EDC of the whole image.
enum class StreamCheck {
  kNotChecked,  // not every byte has been read in order from the start yet,
                // or the check bytes are left zero
  kMatched,
  kDamaged,  // the image differs from the one the stream was made from
};

class EcmSource final : public ByteSource {
 public:
  explicit EcmSource(CheckBytes check_bytes) : check_bytes_(check_bytes) {}

  // Indexes the records of the stream, `ecm_size` bytes of `ecm`, in one
  // pass that skips their data; `ecm` must outlive this source. kRefused
  // with `problem` (to follow "<image path>: ") for a damaged stream, which
  // names its offset.
  ReadResult Open(ByteSource& ecm, uint64_t ecm_size, std::string* problem);

  // Of the image; 0 before Open has succeeded.
  uint64_t size() const { return size_; }

  // Fewer bytes than asked for before the image's end only when the ECM
  // file has become shorter since Open. With check bytes computed, the
  // bytes read in order from the image's start (each read starting where
  // those before it reached or earlier) go into a running EDC; the read that
  // reaches the end compares it with the stream's closing EDC and fails
  // when they differ, as every read does from then on: damage() says why.
  // Reads elsewhere, such as those of a file system's blocks before the
  // image is copied, leave the check as it is. Defined here, so that the
  // class has no key function: its vtable comes with the code that
  // constructs it, and with it the type information that sanitized builds
  // check (the core is built without it).
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    return Read(offset, buffer, count, delivered);
  }
  // Sectors of records of types 1 to 3 are rebuilt; raw records' bytes
  // are as they were stored.
  bool Rebuilt(uint64_t offset, uint64_t count) override { return AnyRebuilt(offset, count); }
  // Reads on from where the reads in order came to, up to the end, so that
  // the closing EDC is checked; false when it is not checked out.
  bool CheckWhole() override;
  std::string Damage() const override { return damage_; }

  // Whether the whole image has been read in order with its check bytes,
  // and whether it gave the closing EDC. Either byte order of the closing
  // EDC is taken: the one the stream's writers use is not settled. A change
  // inside the stored bytes of a Form 2 sector (a type 3 record) escapes
  // it: the sector's EDC, made again and stored right after the bytes it
  // covers, cancels the change in the EDC of the whole image.
  StreamCheck stream_check() const { return stream_check_; }
  // Why reads fail once the stream is found damaged, one sentence to
  // follow "<image path>: "; empty before.
  const std::string& damage() const { return damage_; }

 private:
  // Where a piece of a record starts: in the image and in the ECM file.
  struct Place {
    size_t piece = 0;
    uint64_t image = 0;
    uint64_t stored = 0;  // of its data, after the record's header
  };
  // One in kMarkEvery pieces has its place kept; the others are found from it.
  struct Mark {
    uint64_t image;
    uint64_t stored;
  };

  bool Read(uint64_t offset, void* buffer, size_t count, size_t* delivered);
  bool AnyRebuilt(uint64_t offset, uint64_t count);
  ReadResult Index(uint64_t ecm_size, std::string* problem);
  // Adds the pieces of a record whose data lies at `stored` in the ECM
  // file and gives the image from `image` on; false past the cap.
  bool AddRecord(int type, uint64_t count, size_t header_size, uint64_t image, uint64_t stored);
  // Takes the `count` bytes just read at `offset` into the running EDC
  // where they continue what it has taken; false when that reached the end
  // and found the stream damaged.
  bool TakeInOrder(uint64_t offset, const unsigned char* bytes, size_t count);
  void Seek(uint64_t offset);
  void Advance();
  // Decodes `count` bytes from `within` bytes into the piece at `at_`, with
  // `ahead` bytes of the caller's request left from there; false when the
  // ECM file could not be read. `*done` falls short when it ended early.
  bool ReadPiece(uint64_t within, unsigned char* out, size_t count, size_t ahead, size_t* done);
  // Points `*bytes` at the `count` bytes of the ECM file at `offset`, in
  // the window, reading on by up to `ahead` bytes when it must be filled.
  // `*available` is less than `count` when the file ended early.
  bool Fetch(uint64_t offset, size_t count, size_t ahead, const unsigned char** bytes,
             size_t* available);
  void BuildSector(int type, const unsigned char* stored, unsigned char* out);

  CheckBytes check_bytes_;
  ByteSource* ecm_ = nullptr;
  uint64_t size_ = 0;
  std::vector<uint32_t> pieces_;  // type, header size and count of each piece
  std::vector<Mark> marks_;
  Place at_;  // the piece that the last read ended in
  std::vector<unsigned char> window_;
  uint64_t window_offset_ = 0;
  size_t window_size_ = 0;
  unsigned char sector_[2352];  // a sector of which a part is read
  unsigned char closing_edc_[4] = {};
  uint64_t taken_ = 0;  // the bytes from the image's start in running_edc_
  uint32_t running_edc_ = 0;
  StreamCheck stream_check_ = StreamCheck::kNotChecked;
  std::string damage_;
};
