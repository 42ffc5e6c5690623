#include "platform/checksums.h"

#include <zlib.h>

#include <cstring>

namespace {

// What the helper hashes at a time: large enough that handing it over costs
// nothing much, small enough to stay in the processor's cache between the
// copy and the hashing.
constexpr size_t kBlock = 256 * 1024;

std::string HexText(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

Checksums::Checksums() : blocks_{AlignedBuffer(kBlock), AlignedBuffer(kBlock)} {
  filling_ = blocks_[0].get();
  hashing_ = blocks_[1].get();
}

Checksums::~Checksums() = default;

bool Checksums::Start(std::string* error) {
  helper_.Wait();  // for a run that was left unfinished
  started_ = false;
  if (!md5_.Start(error) || !sha1_.Start(error)) return false;
  size_ = 0;
  crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
  filled_ = 0;
  // Without the memory or a thread, the caller's thread does MD5 too.
  if (blocks_[0] && blocks_[1]) helper_.Start(&HashBlock, this);
  started_ = true;
  return true;
}

void Checksums::Add(const void* data, size_t count) {
  if (!started_) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_ += count;
  while (count != 0) {
    // A block at a time, so that the helper's MD5 of one block runs beside
    // this thread's work on the next.
    size_t step = count;
    if (helper_.started()) {
      step = count < kBlock - filled_ ? count : kBlock - filled_;
      std::memcpy(filling_ + filled_, bytes, step);
      filled_ += step;
    } else {
      md5_.Add(bytes, step);
    }
    crc_ = static_cast<uint32_t>(crc32_z(crc_, bytes, step));
    sha1_.Add(bytes, step);
    bytes += step;
    count -= step;
    if (filled_ == kBlock) HandOver();
  }
}

void Checksums::HandOver() {
  helper_.Wait();
  unsigned char* filled = filling_;
  filling_ = hashing_;
  hashing_ = filled;
  to_hash_ = filled_;
  filled_ = 0;
  helper_.Run();
}

void Checksums::HashBlock(void* self) {
  auto& checksums = *static_cast<Checksums*>(self);
  checksums.md5_.Add(checksums.hashing_, checksums.to_hash_);
}

bool Checksums::Finish(Digests* digests, std::string* error) {
  if (!started_) {
    *error = "no checksums were started.";
    return false;
  }
  started_ = false;
  helper_.Wait();
  if (filled_ != 0) md5_.Add(filling_, filled_);
  filled_ = 0;
  unsigned char md5[16];
  unsigned char sha1[20];
  if (!md5_.Finish(md5, error) || !sha1_.Finish(sha1, error)) return false;
  const unsigned char crc[4] = {
      static_cast<unsigned char>(crc_ >> 24), static_cast<unsigned char>(crc_ >> 16),
      static_cast<unsigned char>(crc_ >> 8), static_cast<unsigned char>(crc_)};
  digests->size = size_;
  digests->crc32 = HexText(crc, sizeof crc);
  digests->md5 = HexText(md5, sizeof md5);
  digests->sha1 = HexText(sha1, sizeof sha1);
  return true;
}
