#include "disc/ecm_source.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "disc/edc.h"
#include "disc/raw_sector.h"
#include "disc/sector.h"

namespace {

constexpr uint64_t kMagicSize = sizeof kEcmMark;
constexpr uint64_t kEdcSize = 4;

enum Type { kRaw = 0, kMode1 = 1, kMode2Form1 = 2, kMode2Form2 = 3 };

// What one unit of a record takes in the ECM file and gives in the image:
// a byte, or a sector without (and with) what is regenerated.
constexpr uint32_t kStoredUnit[4] = {1, 3 + 2048, 4 + 2048, 4 + 2324};
constexpr uint32_t kImageUnit[4] = {1, 2352, 2336, 2336};

// A sector's stored bytes: its address or subheader, then its user data,
// which lies at `data_at` in the image; its check bytes follow that.
struct SectorLayout {
  size_t prefix;
  size_t data_at;
  size_t data;
};
constexpr SectorLayout kLayouts[4] = {{0, 0, 0}, {3, 16, 2048}, {4, 8, 2048}, {4, 8, 2324}};

// The stored count of the end marker, and the most that a record may
// count, 2^31 - 1.
constexpr uint32_t kEndValue = 0xFFFFFFFF;
constexpr uint64_t kMostCount = 0x7FFFFFFF;
constexpr size_t kLongestValue = 5;

// A piece of a record is one 32-bit word: its type, the size of the
// header before it (0 for the second piece of a record split in two) and
// its count. A raw image of Mode 2 sectors has two records a sector (the
// header as raw bytes, then the rest), so this cap allows images of about
// 4.9 GB of them, five times a full CD, in 17 MB of index; an ECM file of
// nothing but tiny records is refused long before it costs more.
constexpr size_t kMostPieces = size_t{1} << 22;
constexpr uint32_t kMostPieceCount = (uint32_t{1} << 27) - 1;
constexpr size_t kMarkEvery = 64;

int TypeOf(uint32_t piece) { return static_cast<int>(piece >> 30); }
uint64_t HeaderSize(uint32_t piece) { return (piece >> 27) & 7; }
uint64_t CountOf(uint32_t piece) { return piece & kMostPieceCount; }
uint64_t ImageSize(uint32_t piece) { return CountOf(piece) * kImageUnit[TypeOf(piece)]; }
uint64_t StoredSize(uint32_t piece) { return CountOf(piece) * kStoredUnit[TypeOf(piece)]; }

// The window of the ECM file that small records and sectors are decoded
// from: one read of it serves some hundred sectors. Raw runs at least
// kDirectRead long are read straight into the caller's buffer.
constexpr size_t kWindowBytes = 128 * 1024;
constexpr size_t kDirectRead = 32 * 1024;
// Runs of at least kFewestSpread whole sectors are read straight into the
// caller's buffer and spread out there, up to about 1 MiB at a time.
constexpr uint64_t kFewestSpread = 16;
constexpr uint64_t kMostSpread = 448;
// The indexing pass reads this much where a record's header is not in the
// window yet: with it come the headers of the short records that follow
// (a raw image of Mode 2 sectors has two records every 2,352 bytes), while
// the data of long records is skipped.
constexpr size_t kIndexRead = 16384;

std::string AtOffset(uint64_t offset) { return "at offset " + DecimalText(offset); }

std::string EdcText(uint32_t edc) {
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[edc >> shift & 0xF];
  return text;
}

}  // namespace

ReadResult EcmSource::Open(ByteSource& ecm, uint64_t ecm_size, std::string* problem) {
  ecm_ = &ecm;
  size_ = 0;
  pieces_.clear();
  marks_.clear();
  window_.resize(kWindowBytes);
  window_size_ = 0;
  taken_ = 0;
  running_edc_ = 0;
  stream_check_ = StreamCheck::kNotChecked;
  damage_.clear();
  unsigned char magic[kMagicSize];
  size_t delivered = 0;
  if (ecm_size >= kMagicSize && !ecm.ReadAt(0, magic, kMagicSize, &delivered)) {
    return ReadResult::kReadFailed;
  }
  if (delivered != kMagicSize || std::memcmp(magic, kEcmMark, kMagicSize) != 0) {
    *problem = "it does not start with the ECM magic: it is no ECM file";
    return ReadResult::kRefused;
  }
  const ReadResult indexed = Index(ecm_size, problem);
  if (indexed != ReadResult::kRead) {
    size_ = 0;
    pieces_.clear();
    marks_.clear();
  }
  return indexed;
}

ReadResult EcmSource::Index(uint64_t ecm_size, std::string* problem) {
  auto refuse = [&](const std::string& text) {
    *problem = text;
    return ReadResult::kRefused;
  };
  uint64_t image = 0;
  uint64_t at = kMagicSize;
  for (;;) {
    if (at == ecm_size) return refuse("it ends " + AtOffset(at) + " without its end marker");
    // The longest header, or what is left of the file, must be in the window.
    const uint64_t needed = std::min<uint64_t>(kLongestValue, ecm_size - at);
    if (at < window_offset_ || at + needed > window_offset_ + window_size_) {
      window_offset_ = at;
      window_size_ = 0;
      const auto wanted = static_cast<size_t>(std::min<uint64_t>(kIndexRead, ecm_size - at));
      if (!ecm_->ReadAt(at, window_.data(), wanted, &window_size_)) {
        window_size_ = 0;
        return ReadResult::kReadFailed;
      }
    }
    const unsigned char* value_bytes = window_.data() + (at - window_offset_);
    const size_t available = static_cast<size_t>(window_offset_ + window_size_ - at);
    if (available == 0) return refuse("it ends " + AtOffset(at) + " without its end marker");
    const int type = value_bytes[0] & 3;
    uint64_t value = (value_bytes[0] >> 2) & 0x1F;
    bool more = (value_bytes[0] & 0x80) != 0;
    size_t length = 1;
    for (int shift = 5; more; shift += 7) {
      if (length == available) return refuse("it ends inside its record " + AtOffset(at));
      const unsigned char next = value_bytes[length++];
      if (length == kLongestValue) {
        // The fifth byte holds the count's top 6 bits and ends the value.
        if ((next & 0xC0) != 0) {
          return refuse("the type and count of its record " + AtOffset(at) +
                        " do not fit in 32 bits");
        }
        value |= uint64_t{next} << shift;
        more = false;
      } else {
        value |= uint64_t{next & 0x7Fu} << shift;
        more = (next & 0x80) != 0;
      }
    }
    const uint64_t data = at + length;
    if (type == kRaw && value == kEndValue) {
      if (ecm_size - data < kEdcSize) {
        return refuse("it ends inside the EDC after its end marker " + AtOffset(at));
      }
      if (ecm_size - data > kEdcSize) {
        return refuse("bytes follow the end of its stream, from offset " +
                      DecimalText(data + kEdcSize));
      }
      break;
    }
    if (value >= kMostCount) {
      return refuse("its record " + AtOffset(at) + " has a count of 2^31 or more");
    }
    const uint64_t count = value + 1;
    const uint64_t stored = count * kStoredUnit[type];
    if (stored > ecm_size - data) {
      return refuse("its record " + AtOffset(at) + " runs past the end of the file");
    }
    if (count * kImageUnit[type] > UINT64_MAX - image) {
      return refuse("its record " + AtOffset(at) + " makes the image too large");
    }
    if (!AddRecord(type, count, length, image, data)) {
      return refuse("it holds more than " + DecimalText(kMostPieces) +
                    " records, far more than any disc image needs");
    }
    image += count * kImageUnit[type];
    at = data + stored;
  }
  size_ = image;
  at_ = Place{};
  if (!pieces_.empty()) at_.stored = marks_[0].stored;
  if (check_bytes_ == CheckBytes::kLeftZero) return ReadResult::kRead;
  size_t delivered = 0;
  if (!ecm_->ReadAt(ecm_size - kEdcSize, closing_edc_, kEdcSize, &delivered)) {
    return ReadResult::kReadFailed;
  }
  if (delivered != kEdcSize) return refuse("it has become shorter while it was read");
  // An empty image is all read as it opens.
  TakeInOrder(0, nullptr, 0);
  return ReadResult::kRead;
}

bool EcmSource::AddRecord(int type, uint64_t count, size_t header_size, uint64_t image,
                          uint64_t stored) {
  // Records that count more than a piece can are split; the pieces' data
  // lie one after the other without a header between them.
  while (count != 0) {
    if (pieces_.size() == kMostPieces) return false;
    const uint64_t piece_count = std::min<uint64_t>(count, kMostPieceCount);
    if (pieces_.size() % kMarkEvery == 0) marks_.push_back(Mark{image, stored});
    pieces_.push_back(static_cast<uint32_t>(type) << 30 | static_cast<uint32_t>(header_size) << 27 |
                      static_cast<uint32_t>(piece_count));
    image += piece_count * kImageUnit[type];
    stored += piece_count * kStoredUnit[type];
    count -= piece_count;
    header_size = 0;
  }
  return true;
}

bool EcmSource::TakeInOrder(uint64_t offset, const unsigned char* bytes, size_t count) {
  if (check_bytes_ == CheckBytes::kLeftZero || stream_check_ != StreamCheck::kNotChecked ||
      offset > taken_ || offset + count < taken_) {
    return true;
  }
  const auto known = static_cast<size_t>(taken_ - offset);
  running_edc_ = Edc(bytes + known, count - known, running_edc_);
  taken_ = offset + count;
  if (taken_ < size_) return true;
  uint32_t little = 0, big = 0;
  for (size_t i = 0; i < kEdcSize; ++i) {
    little |= uint32_t{closing_edc_[i]} << (8 * i);
    big = big << 8 | closing_edc_[i];
  }
  // Sectors store their EDC least significant byte first, and so, as far
  // as is known, does the stream's end; the other order is taken too, so
  // that no stream is refused over a byte order that is not settled.
  if (running_edc_ == little || running_edc_ == big) {
    stream_check_ = StreamCheck::kMatched;
    return true;
  }
  stream_check_ = StreamCheck::kDamaged;
  damage_ = "its ECM stream is damaged: the closing EDC is " + EdcText(little) +
            ", but the decoded image gives " + EdcText(running_edc_);
  return false;
}

void EcmSource::Seek(uint64_t offset) {
  if (offset >= at_.image && offset - at_.image < ImageSize(pieces_[at_.piece])) return;
  const auto mark = std::upper_bound(marks_.begin(), marks_.end(), offset,
                                     [](uint64_t o, const Mark& m) { return o < m.image; }) -
                    1;
  const auto index = static_cast<size_t>(mark - marks_.begin());
  at_ = Place{index * kMarkEvery, mark->image, mark->stored};
  while (offset - at_.image >= ImageSize(pieces_[at_.piece])) Advance();
}

void EcmSource::Advance() {
  const uint32_t piece = pieces_[at_.piece];
  at_.image += ImageSize(piece);
  at_.stored += StoredSize(piece);
  ++at_.piece;
  at_.stored += HeaderSize(pieces_[at_.piece]);
}

bool EcmSource::Read(uint64_t offset, void* buffer, size_t count, size_t* delivered) {
  *delivered = 0;
  if (stream_check_ == StreamCheck::kDamaged) return false;
  if (offset >= size_) return true;
  const auto wanted = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
  auto* out = static_cast<unsigned char*>(buffer);
  Seek(offset);
  while (*delivered < wanted) {
    const uint32_t piece = pieces_[at_.piece];
    const uint64_t within = offset + *delivered - at_.image;
    const auto part =
        static_cast<size_t>(std::min<uint64_t>(wanted - *delivered, ImageSize(piece) - within));
    size_t done = 0;
    if (!ReadPiece(within, out + *delivered, part, wanted - *delivered, &done)) return false;
    *delivered += done;
    if (done < part) break;
    if (within + part == ImageSize(piece) && at_.piece + 1 < pieces_.size()) Advance();
  }
  return TakeInOrder(offset, out, *delivered);
}

bool EcmSource::AnyRebuilt(uint64_t offset, uint64_t count) {
  if (offset >= size_ || count == 0) return false;
  const uint64_t end = std::min(offset + count, size_);
  Seek(offset);
  for (;;) {
    if (TypeOf(pieces_[at_.piece]) != 0) return true;
    if (at_.image + ImageSize(pieces_[at_.piece]) >= end || at_.piece + 1 == pieces_.size()) {
      return false;
    }
    Advance();
  }
}

bool EcmSource::ReadPiece(uint64_t within, unsigned char* out, size_t count, size_t ahead,
                          size_t* done) {
  const uint32_t piece = pieces_[at_.piece];
  const int type = TypeOf(piece);
  if (type == kRaw) {
    if (count >= kDirectRead) return ecm_->ReadAt(at_.stored + within, out, count, done);
    const unsigned char* bytes = nullptr;
    if (!Fetch(at_.stored + within, count, ahead, &bytes, done)) return false;
    std::memcpy(out, bytes, *done);
    return true;
  }
  const uint32_t unit = kImageUnit[type], stored_unit = kStoredUnit[type];
  uint64_t sector = within / unit;
  size_t skip = static_cast<size_t>(within % unit);
  while (*done < count) {
    const uint64_t whole = skip == 0 ? (count - *done) / unit : 0;
    if (whole >= kFewestSpread) {
      // The stored bytes of a run of whole sectors are read straight into
      // the end of where the sectors go, then moved into place from the
      // first sector on: each sector's bytes lie after its place, and it
      // ends before the bytes of the next one start.
      const size_t sectors = static_cast<size_t>(std::min<uint64_t>(whole, kMostSpread));
      unsigned char* place = out + *done;
      unsigned char* stored = place + sectors * (unit - stored_unit);
      size_t delivered = 0;
      if (!ecm_->ReadAt(at_.stored + sector * stored_unit, stored, sectors * stored_unit,
                        &delivered)) {
        return false;
      }
      const size_t read = delivered / stored_unit;
      for (size_t i = 0; i < read; ++i) {
        BuildSector(type, stored + i * stored_unit, place + i * unit);
      }
      *done += read * unit;
      sector += read;
      if (read < sectors) return true;
      continue;
    }
    const unsigned char* stored = nullptr;
    size_t available = 0;
    if (!Fetch(at_.stored + sector * stored_unit, stored_unit, ahead - *done, &stored,
               &available)) {
      return false;
    }
    if (available < stored_unit) return true;
    const size_t part = std::min<size_t>(unit - skip, count - *done);
    if (part == unit) {
      BuildSector(type, stored, out + *done);
    } else {
      BuildSector(type, stored, sector_);
      std::memcpy(out + *done, sector_ + skip, part);
    }
    *done += part;
    skip = 0;
    ++sector;
  }
  return true;
}

bool EcmSource::Fetch(uint64_t offset, size_t count, size_t ahead, const unsigned char** bytes,
                      size_t* available) {
  if (offset < window_offset_ || offset - window_offset_ + count > window_size_) {
    // Reading on for the rest of the caller's request serves the records
    // after this one too, but a read of one sector's header reads little.
    const size_t wanted = std::min(kWindowBytes, std::max(count, ahead + 64));
    window_offset_ = offset;
    window_size_ = 0;
    if (!ecm_->ReadAt(offset, window_.data(), wanted, &window_size_)) {
      window_size_ = 0;
      return false;
    }
  }
  *bytes = window_.data() + (offset - window_offset_);
  *available =
      static_cast<size_t>(std::min<uint64_t>(count, window_offset_ + window_size_ - offset));
  return true;
}

void EcmSource::BuildSector(int type, const unsigned char* stored, unsigned char* out) {
  // `stored` may lie inside the sector being built, after its start.
  const SectorLayout& layout = kLayouts[type];
  unsigned char prefix[4];
  std::memcpy(prefix, stored, layout.prefix);
  std::memmove(out + layout.data_at, stored + layout.prefix, layout.data);
  const bool computed = check_bytes_ == CheckBytes::kComputed;
  if (type == kMode1) {
    // The address as it was stored, whatever it says.
    std::memcpy(out, kSyncPattern, sizeof kSyncPattern);
    std::memcpy(out + sizeof kSyncPattern, prefix, 3);
    out[15] = 1;
    if (computed) return CompleteMode1Sector(out);
  } else if (computed) {
    return type == kMode2Form1 ? CompleteForm1(prefix, out) : CompleteForm2(prefix, out);
  } else {
    WriteSubheaders(prefix, out);
  }
  const size_t check_at = layout.data_at + layout.data;
  std::memset(out + check_at, 0, kImageUnit[type] - check_at);
}

bool EcmSource::CheckWhole() {
  if (check_bytes_ != CheckBytes::kComputed) return false;
  std::vector<unsigned char> block(1048576);
  while (stream_check_ == StreamCheck::kNotChecked && taken_ < size_) {
    size_t delivered = 0;
    if (!Read(taken_, block.data(), block.size(), &delivered) || delivered == 0) return false;
  }
  return stream_check_ == StreamCheck::kMatched;
}
