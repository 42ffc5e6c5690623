/*
 * Shared helpers for image readers working on a Disc: the sector gap between sessions, fixed-size
 * codes, track names for messages, a check of raw data tracks' addresses against their own sector
 * headers, and a check that each available track's bytes fit inside its file.
 */
#include "disc/disc.h"

#include <cstring>

#include "common/text.h"

int64_t SessionGap(int session_before) {
  return session_before == 1 ? kGapAfterFirstSession : kGapAfterLaterSession;
}

void SetCode(const std::string& text, char* code, size_t size) {
  // Copied only when the text is exactly size - 1 bytes; any other length leaves the code empty. A
  // 12-character ISRC fits 13 bytes, an 11-character one does not.
  const size_t kept = text.size() + 1 == size ? text.size() : 0;
  std::memcpy(code, text.data(), kept);
  code[kept] = 0;
}

std::string TrackName(int64_t number) {
  return "track " + PaddedDecimal(static_cast<uint64_t>(number), 2);
}

bool ConfirmAddresses(Disc& disc, const std::vector<DiscFile>& files) {
  for (DiscTrack& track : disc.tracks) {
    const SectorFormat& format = track.format();
    // Formats with mode_byte 0 have no header address to compare.
    if (!track.available() || format.mode_byte == 0 || track.sectors == 0) continue;
    unsigned char header[kSectorHeaderSize];
    size_t delivered = 0;
    if (!files[static_cast<size_t>(track.file)].bytes->ReadAt(track.offset, header, sizeof header,
                                                              &delivered)) {
      return false;
    }
    int64_t address = 0;
    int mode = 0;
    // A short read, an unparsable header, another mode or an agreeing address leaves the track
    // unchanged.
    if (delivered != sizeof header || !RawSectorAddress(header, &address, &mode) ||
        mode != format.mode_byte || address == track.address) {
      continue;
    }
    disc.warnings.push_back({TrackName(track.number) + " starts at disc address " +
                                 SignedDecimalText(address) + " by its sectors' headers, not " +
                                 SignedDecimalText(track.address) +
                                 " as the image gives; the headers are taken",
                             0, ImageNote::Kind::kAddressFromHeaders});
    track.address = address;
  }
  return true;
}

bool TracksLieInTheirFiles(const Disc& disc, const std::vector<DiscFile>& files) {
  for (const DiscTrack& track : disc.tracks) {
    if (!track.available()) continue;
    if (track.file < 0 || static_cast<size_t>(track.file) >= files.size()) return false;
    const uint64_t size = files[static_cast<size_t>(track.file)].size;
    const uint64_t sector = track.format().size;
    // Dividing avoids overflow. With size 10000, offset 2352 and 2352-byte sectors, sectors may be
    // at most 3, tail at most 592 and pregap at most 1.
    if (track.offset > size || track.sectors > (size - track.offset) / sector) return false;
    if (track.tail > size - track.offset - track.sectors * sector) return false;
    if (track.pregap > track.offset / sector) return false;
  }
  return true;
}
