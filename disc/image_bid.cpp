/*
 * Reads the first 64 KiB and the last 4 KiB of a file once, then lets each kind of image score
 * those bytes on its own. Most kinds look for a fixed signature at a known offset; NRG and
 * DiscJuggler look at a footer, and the CUE sheet looks at lines of text. The bid functions share
 * no state and can run in any order once ReadFileEnds has filled a FileEnds.
 */
#include "disc/image_bid.h"

#include <cstring>

#include "disc/alcohol_image.h"
#include "disc/byte_order.h"
#include "disc/clonecd_image.h"
#include "disc/cue_sheet.h"
#include "disc/discjuggler_image.h"
#include "disc/ecm_source.h"
#include "disc/nrg_image.h"
#include "disc/sector.h"

namespace {

// Whether a line of the text starts, after blanks, with `word` in any case.
bool HasLineStartingWith(const std::string& text, const char* word) {
  const size_t length = std::strlen(word);
  for (size_t at = 0; at < text.size();) {
    size_t start = at;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    bool match = start + length <= text.size();
    for (size_t i = 0; match && i < length; ++i) {
      const char c = text[start + i];
      match = (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) == word[i];
    }
    if (match) return true;
    // The next line is found by searching for '\n' from this line's start. A last line without one
    // ends the search.
    const size_t next = text.find('\n', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return false;
}

bool HasAt(const std::string& bytes, size_t offset, const char* signature) {
  const size_t length = std::strlen(signature);
  return bytes.size() >= offset + length && bytes.compare(offset, length, signature) == 0;
}

}  // namespace

bool ReadFileEnds(ByteSource& file, uint64_t size, FileEnds* ends) {
  *ends = FileEnds();
  ends->size = size;
  // The head is read to the end of the file rather than to the size the
  // system gives, which is 0 for some files that hold text.
  ends->head.resize(kBidHeadBytes);
  size_t have = 0;
  while (have < ends->head.size()) {
    size_t delivered = 0;
    if (!file.ReadAt(have, &ends->head[have], ends->head.size() - have, &delivered)) return false;
    // A read that delivers nothing is taken as the end of the file. A file shorter than
    // kBidHeadBytes then leaves a shorter head, not a failure.
    if (delivered == 0) break;
    have += delivered;
  }
  ends->head.resize(have);
  // A 1000-byte file gives a 1000-byte tail that repeats the whole head. An empty file gives an
  // empty tail and no read.
  ends->tail.resize(size < kBidTailBytes ? static_cast<size_t>(size) : kBidTailBytes);
  return ends->tail.empty() ||
         ReadExactly(file, size - ends->tail.size(), &ends->tail[0], ends->tail.size());
}

Bid NrgBid(const FileEnds& ends) {
  if (ends.tail.size() < kNrgFooterSize) return kNoBid;
  unsigned char footer[kNrgFooterSize];
  std::memcpy(footer, ends.tail.data() + ends.tail.size() - kNrgFooterSize, kNrgFooterSize);
  // The footer is the last kNrgFooterSize bytes. A zero from NrgDataEnd gives no bid.
  return NrgDataEnd(footer) != 0 ? kBidMagic : kNoBid;
}

Bid CloneCdBid(const FileEnds& ends) {
  // A UTF-8 byte order mark and any leading blank lines, spaces or tabs are skipped, so the
  // section header may come after them.
  size_t at = ends.head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < ends.head.size() && (ends.head[at] == '\r' || ends.head[at] == '\n' ||
                                   ends.head[at] == ' ' || ends.head[at] == '\t')) {
    ++at;
  }
  return HasAt(ends.head, at, kCloneCdSection) ? kBidMagic : kNoBid;
}

Bid AlcoholBid(const FileEnds& ends) {
  return HasAt(ends.head, 0, kAlcoholMark) ? kBidMagic : kNoBid;
}

Bid DiscJugglerBid(const FileEnds& ends) {
  if (ends.tail.size() < 8) return kNoBid;
  // The last 8 bytes hold two little-endian 32-bit values. The first must be a known version mark,
  // and the second must be non-zero and below the file's size.
  const auto* end = reinterpret_cast<const unsigned char*>(ends.tail.data()) + ends.tail.size() - 8;
  const uint64_t version = LittleEndian(end, 4), value = LittleEndian(end + 4, 4);
  const bool marked = version == kDiscJugglerVersion2 || version == kDiscJugglerVersion3 ||
                      version == kDiscJugglerVersion3_5;
  return marked && value != 0 && value < ends.size ? kBidMagic : kNoBid;
}

Bid EcmBid(const FileEnds& ends) {
  return ends.head.size() >= sizeof kEcmMark &&
                 std::memcmp(ends.head.data(), kEcmMark, sizeof kEcmMark) == 0
             ? kBidMagic
             : kNoBid;
}

Bid CueSheetBid(const FileEnds& ends) {
  // Only the first 4096 bytes are judged as text, but FILE and TRACK lines are looked for through
  // the whole head, up to 64 KiB.
  if (ends.head.empty() || !LooksLikeText(ends.head.substr(0, 4096))) return kNoBid;
  return HasLineStartingWith(ends.head, "FILE") && HasLineStartingWith(ends.head, "TRACK")
             ? kBidSheet
             : kBidText;
}

Bid RawSectorsBid(const FileEnds& ends) {
  return ends.head.size() >= sizeof kSyncPattern &&
                 std::memcmp(ends.head.data(), kSyncPattern, sizeof kSyncPattern) == 0
             ? kBidLayout
             : kNoBid;
}

Bid IsoImageBid(const FileEnds& ends) {
  const size_t kBlock = 2048;
  // ISO 9660 is looked for only at block 16, byte 32768, just after the type byte. UDF may be in
  // any of blocks 16 to 31, and the last of these ends exactly at kBidHeadBytes.
  if (HasAt(ends.head, 16 * kBlock + 1, "CD001")) return kBidLayout;
  for (size_t block = 16; block < 32; ++block) {
    if (HasAt(ends.head, block * kBlock + 1, "NSR02") ||
        HasAt(ends.head, block * kBlock + 1, "NSR03")) {
      return kBidLayout;
    }
  }
  return kNoBid;
}

Bid ChdBid(const FileEnds& ends) { return HasAt(ends.head, 0, "MComprHD") ? kBidMagic : kNoBid; }
