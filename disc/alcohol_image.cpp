/*
 * Parses an .mds disc descriptor and turns it, with its opened data files, into a Disc of tracks
 * with modes, pregaps and byte offsets. ReadAlcoholDescriptor runs DescriptorReader, which reads
 * the header, then each session block, then each session's data blocks into tracks and file names.
 * It then measures every track's length and adds warnings where the session facts disagree.
 * AlcoholDisc then runs DiscBuilder on that descriptor and the files opened for its names.
 * DiscBuilder finds each raw track's first sector, picks one reading of ambiguous start offsets,
 * checks the tracks stay within and apart in their files, and settles each track's mode. Both
 * entry points reset their output on failure, so a caller never keeps a partial result.
 */
#include "disc/alcohol_image.h"

#include <algorithm>
#include <cstring>

#include "common/path.h"
#include "common/text.h"
#include "disc/byte_order.h"

const char* const kAlcoholMdxProblem = "it is an MDX image, which Morvenko cannot read";

namespace {

// Excludes the terminating zero of kAlcoholMark, so only its characters are compared.
const uint64_t kMagicSize = sizeof kAlcoholMark - 1;
const uint64_t kHeaderSize = 0x58;
const uint64_t kSessionBlockSize = 0x18;
const uint64_t kDataBlockSize = 0x50;
const uint64_t kIndexBlockSize = 8;
const uint64_t kFileNameBlockSize = 16;
// A CD holds at most 99 sessions, as the refusal message states; a header giving more is refused.
const uint64_t kMostSessions = 99;
// File names are read up to this many characters plus one unit, so a longer name can be told from
// one that runs off the descriptor.
const uint64_t kLongestName = 4096;  // characters
// Data-block point values that carry first track, last track and lead-out facts rather than a
// track; points 1 to 99 are tracks.
const int kFirstTrackPoint = 0xA0, kLastTrackPoint = 0xA1, kLeadOutPoint = 0xA2;
const uint32_t kSubchannelSize = 96;

// Counts a sector with singular or plural wording: 1 gives "1 sector", 3 gives "3 sectors".
std::string SectorsText(uint64_t count) {
  return DecimalText(count) + (count == 1 ? " sector" : " sectors");
}

uint64_t Number(const unsigned char* bytes, size_t count) { return LittleEndian(bytes, count); }

// Reads four little-endian bytes as a two's-complement value: bytes 6A FF FF FF give -150, so
// negative addresses such as pregap starts survive.
int64_t SignedNumber(const unsigned char* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(bytes, 4)));
}

// Whether `count` sectors of `stride` bytes from `at` end at or before
// `limit`; `end`, where given, is set where they end.
bool Fits(uint64_t at, uint64_t count, uint64_t stride, uint64_t limit, uint64_t* end = nullptr) {
  // Dividing the room by the stride instead of multiplying count by stride keeps the test free of
  // overflow: at 100, count 3, stride 2352, limit 8000 gives (7900 / 2352) = 3, so it fits and end
  // is 7156.
  if (at > limit || count > (limit - at) / stride) return false;
  // A count of zero fits whenever at is within limit, with end equal to at.
  if (end != nullptr) *end = at + count * stride;
  return true;
}

// A time of the table of contents, read as plain numbers and, where the
// bytes are BCD, as BCD: which of the two the descriptor holds is not known.
struct TocTime {
  // Addresses are LBAs: the 150-frame lead-in offset is subtracted, so 00:02:00 gives 0.
  int64_t plain = 0;
  int64_t bcd = 0;
  bool plain_valid = false, bcd_valid = false;

  // Bytes 00 02 10 give plain 2*75+16-150 = 16 and BCD 2*75+10-150 = 10; FromBcd's negative result
  // marks a byte that is not BCD.
  explicit TocTime(const unsigned char* msf) {
    plain_valid = msf[1] < 60 && msf[2] < 75;
    plain = (int64_t{msf[0]} * 60 + msf[1]) * 75 + msf[2] - 150;
    const int minutes = FromBcd(msf[0]), seconds = FromBcd(msf[1]), frames = FromBcd(msf[2]);
    bcd_valid = minutes >= 0 && seconds >= 0 && seconds < 60 && frames >= 0 && frames < 75;
    bcd = (int64_t{minutes} * 60 + seconds) * 75 + frames - 150;
  }
  // Matches when either valid reading equals the address, since the descriptor's encoding is not
  // known.
  bool Is(int64_t address) const {
    return (plain_valid && plain == address) || (bcd_valid && bcd == address);
  }
};

// A number of the table of contents, plain or BCD (see TocTime).
bool TocNumberIs(unsigned char byte, int number) {
  // Byte 0x12 matches both 18 (plain) and 12 (BCD).
  return byte == number || FromBcd(byte) == number;
}

// The control nibble of a data block's ADR/control byte. ADR is 1 for every
// track entry; which nibble holds it is not known, so the other one is taken.
int ControlOf(unsigned char byte) {
  // Byte 0x41 has high nibble 4 and low nibble 1, so 4 is returned; 0x14 has high nibble 1, so the
  // low nibble 4 is returned.
  if ((byte >> 4) != 1 && (byte & 0x0F) == 1) return byte >> 4;
  return byte & 0x0F;
}

// Converts UTF-16 code units to UTF-8: a high surrogate followed by a low one combines, e.g. D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, emitted as four bytes.
std::string Utf8FromUtf16(const std::vector<uint32_t>& units) {
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t point = units[i];
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // The ++i consumes the low surrogate so it is not encoded again.
      point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (point >= 0xD800 && point < 0xE000) {
      point = 0xFFFD;  // half of a pair: no character
    }
    if (point < 0x80) {
      text += static_cast<char>(point);
    } else if (point < 0x800) {
      text += static_cast<char>(0xC0 | point >> 6);
      text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      text += static_cast<char>(0xE0 | point >> 12);
      text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | point >> 18);
      text += static_cast<char>(0x80 | (point >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return text;
}

// What a session's own block and its A0-A2 entries say, to cross-check its
// tracks with.
struct SessionFacts {
  // The 1-based session number by block position, which SessionEnd uses to index sessions_.
  int ordinal = 0;
  int64_t end = 0;  // its block's end address
  int first = 0, last = 0;
  // Stay -1 when the session has no A0 or A1 entry, so CrossCheck skips those comparisons.
  int toc_first = -1, toc_last = -1;  // the A0 and A1 bytes, when there
  bool has_lead_out = false;
  unsigned char lead_out[3] = {};
};

class DescriptorReader {
 public:
  DescriptorReader(ByteSource& mds, uint64_t size, AlcoholDescriptor* descriptor,
                   std::string* problem)
      : mds_(mds), size_(size), descriptor_(descriptor), problem_(problem) {}

  // Stops at the first refusal or read failure; on success every track has a length and warnings
  // have been collected.
  ReadResult Read() {
    unsigned char header[kHeaderSize] = {};
    // A descriptor shorter than the header is still read as far as it goes, so the magic and
    // version checks can give their own messages first.
    const uint64_t have = std::min(size_, kHeaderSize);
    if (have != 0 && !ReadExactly(mds_, 0, header, static_cast<size_t>(have))) {
      return ReadResult::kReadFailed;
    }
    if (have < kMagicSize || std::memcmp(header, kAlcoholMark, kMagicSize) != 0) {
      return Refuse("it does not start with \"MEDIA DESCRIPTOR\": it is no Alcohol descriptor");
    }
    // The version byte is checked before the header length, so a short file of another version is
    // refused for its version.
    if (have > 0x10 && header[0x10] != 1) {
      return Refuse("it is a version " + DecimalText(header[0x10]) +
                    " descriptor, which Morvenko cannot read");
    }
    if (have < kHeaderSize) return Refuse("its header ends after " + DecimalText(have) + " bytes");
    const uint64_t sessions = Number(header + 0x14, 2);
    if (sessions == 0) return Refuse("its header gives no session");
    if (sessions > kMostSessions) {
      return Refuse("its header gives " + DecimalText(sessions) +
                    " sessions; a CD holds at most 99");
    }
    std::string blocks;
    // The session blocks are read in one piece from the offset stored in the header, then parsed
    // one block at a time in order, which keeps sessions_ aligned with ordinals.
    ReadResult result =
        Block(Number(header + 0x50, 4), sessions * kSessionBlockSize, "session blocks", &blocks);
    for (uint64_t i = 0; i < sessions && result == ReadResult::kRead; ++i) {
      result = ReadSession(static_cast<int>(i) + 1, Bytes(blocks) + i * kSessionBlockSize);
    }
    if (result != ReadResult::kRead) return result;
    // A descriptor whose data blocks hold only A0-A2 entries or unknown points ends up with no
    // tracks and is refused here.
    if (descriptor_->tracks.empty()) return Refuse("it gives no track");
    result = Measure();
    if (result == ReadResult::kRead) CrossCheck();
    return result;
  }

 private:
  static const unsigned char* Bytes(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
  }

  ReadResult Refuse(const std::string& text) {
    *problem_ = text;
    return ReadResult::kRefused;
  }

  // The `count` bytes at `offset`, which must lie after the header and
  // within the descriptor.
  ReadResult Block(uint64_t offset, uint64_t count, const std::string& what, std::string* bytes) {
    // Refuses blocks that would overlap the header, including an offset of zero, and any that run
    // past the descriptor's size; the overflow-free form mirrors Fits.
    if (offset < kHeaderSize) {
      return Refuse("its " + what + " would lie at byte " + DecimalText(offset) +
                    ", inside its header");
    }
    if (offset > size_ || count > size_ - offset) {
      return Refuse("its " + what + " at byte " + DecimalText(offset) +
                    " would run past its end at byte " + DecimalText(size_));
    }
    bytes->assign(static_cast<size_t>(count), '\0');
    if (count != 0 && !ReadExactly(mds_, offset, &(*bytes)[0], bytes->size())) {
      return ReadResult::kReadFailed;
    }
    return ReadResult::kRead;
  }

  ReadResult ReadSession(int ordinal, const unsigned char* block) {
    SessionFacts facts;
    facts.ordinal = ordinal;
    // The block's end address is kept as a fallback session end when no A2 entry gives a lead-out.
    facts.end = SignedNumber(block + 0x04);
    facts.first = static_cast<int>(Number(block + 0x0C, 2));
    facts.last = static_cast<int>(Number(block + 0x0E, 2));
    const uint64_t number = Number(block + 0x08, 2);
    // A mismatched session number is only a warning; the position of the block decides the
    // ordinal.
    if (number != static_cast<uint64_t>(ordinal)) {
      descriptor_->warnings.push_back("its session block " + DecimalText(ordinal) +
                                      " calls itself session " + DecimalText(number));
    }
    const uint64_t count = block[0x0A];
    std::string blocks;
    ReadResult result = Block(Number(block + 0x14, 4), count * kDataBlockSize,
                              "data blocks of session " + DecimalText(ordinal), &blocks);
    for (uint64_t i = 0; i < count && result == ReadResult::kRead; ++i) {
      const unsigned char* entry = Bytes(blocks) + i * kDataBlockSize;
      // Points other than A0, A1, A2 and 1 to 99 are skipped without comment.
      const int point = entry[0x04];
      if (point == kFirstTrackPoint) {
        facts.toc_first = entry[0x09];
      } else if (point == kLastTrackPoint) {
        facts.toc_last = entry[0x09];
      } else if (point == kLeadOutPoint) {
        facts.has_lead_out = true;
        std::memcpy(facts.lead_out, entry + 0x09, 3);
      } else if (point >= 1 && point <= 99) {
        result = ReadTrack(ordinal, point, entry);
      }
    }
    // Facts are kept even when a track failed, so sessions_ stays indexed by ordinal; the failure
    // still propagates.
    sessions_.push_back(facts);
    return result;
  }

  ReadResult ReadTrack(int session, int number, const unsigned char* entry) {
    AlcoholTrack track;
    track.number = number;
    track.session = session;
    // Only the low nibble of the first byte is kept as the mode nibble that KindOfModeNibble
    // classifies.
    track.mode = entry[0x00] & 0x0F;
    track.subchannel = entry[0x01] != 0;
    // Bit 4 of the control nibble marks a data track; Decide checks it against the sector itself.
    track.data = (ControlOf(entry[0x02]) & 0x04) != 0;
    track.sector_size = static_cast<uint32_t>(Number(entry + 0x10, 2));
    track.address = SignedNumber(entry + 0x24);
    track.offset = Number(entry + 0x28, 8);
    const std::string name = TrackName(number);
    Lengths lengths;
    const uint64_t index_at = Number(entry + 0x0C, 4);
    // An index-block offset of zero means none, and the length is then derived later by Measure.
    if (index_at != 0) {
      std::string index;
      ReadResult result = Block(index_at, kIndexBlockSize, "index block of " + name, &index);
      if (result != ReadResult::kRead) return result;
      lengths.indexed = true;
      // The index block holds the pregap length first and the index 1 length second, each four
      // bytes.
      track.index0 = Number(Bytes(index), 4);
      lengths.index1 = Number(Bytes(index) + 4, 4);
    }
    const uint64_t names = Number(entry + 0x30, 4);
    if (names > 1) {
      return Refuse("it keeps " + name + " in " + DecimalText(names) +
                    " data files, which Morvenko cannot read");
    }
    // Equal file names share one entry, and track.file is that entry's position in file_names: a
    // new name gets the index it is pushed at, size() before the push.
    if (names == 1) {
      std::string file_name;
      ReadResult result = FileName(Number(entry + 0x34, 4), name, &file_name);
      if (result != ReadResult::kRead) return result;
      auto known =
          std::find(descriptor_->file_names.begin(), descriptor_->file_names.end(), file_name);
      track.file = static_cast<int>(known - descriptor_->file_names.begin());
      if (known == descriptor_->file_names.end()) descriptor_->file_names.push_back(file_name);
    }
    descriptor_->tracks.push_back(track);
    lengths_.push_back(lengths);
    return ReadResult::kRead;
  }

  // A file name block and the name it points to: 8-bit characters as they
  // are, 16-bit ones (UTF-16LE) in UTF-8, up to a zero character.
  ReadResult FileName(uint64_t at, const std::string& track, std::string* name) {
    // A width byte of 0 means 8-bit characters and 1 means UTF-16LE; anything else is refused.
    std::string block;
    ReadResult result = Block(at, kFileNameBlockSize, "file name block of " + track, &block);
    if (result != ReadResult::kRead) return result;
    const uint64_t name_at = Number(Bytes(block), 4);
    const int width = static_cast<unsigned char>(block[4]);
    if (width > 1) {
      return Refuse("its file name block of " + track + " gives a character width it does not " +
                    "know (" + DecimalText(static_cast<uint64_t>(width)) + ")");
    }
    const uint64_t unit = width == 1 ? 2 : 1;
    // The read is clamped to what lies before the descriptor's end, rounded down to whole units: 9
    // bytes of room at width 1 reads 8 bytes.
    const uint64_t room = name_at > size_ ? 0 : size_ - name_at;
    std::string bytes;
    result = Block(name_at, std::min(room - room % unit, (kLongestName + 1) * unit),
                   "file name of " + track, &bytes);
    if (result != ReadResult::kRead) return result;
    std::vector<uint32_t> units;
    for (size_t i = 0; i < bytes.size(); i += unit) {
      const uint32_t character = static_cast<uint32_t>(Number(Bytes(bytes) + i, unit));
      // A zero character ends the name; for 8-bit names the raw bytes up to it are kept as they
      // are.
      if (character == 0) {
        if (units.empty()) return Refuse("its file name of " + track + " is empty");
        *name = unit == 1 ? bytes.substr(0, i) : Utf8FromUtf16(units);
        return ReadResult::kRead;
      }
      units.push_back(character);
    }
    // Reaching here means no terminator: either more than 4096 characters were read, or the
    // descriptor ended first.
    return Refuse("its file name of " + track + " at byte " + DecimalText(name_at) +
                  (units.size() > kLongestName ? " is longer than 4096 characters"
                                               : " does not end before the descriptor does"));
  }

  // Each track's length, from its index block, else up to the next track's
  // pregap or the session's end; tracks in the order of their numbers,
  // apart on the disc.
  ReadResult Measure() {
    // Tracks are in data-block order across all sessions; next is only used within one session,
    // since another session's start says nothing about this one's end.
    std::vector<AlcoholTrack>& tracks = descriptor_->tracks;
    for (size_t k = 0; k < tracks.size(); ++k) {
      AlcoholTrack& track = tracks[k];
      const AlcoholTrack* next = k + 1 < tracks.size() && tracks[k + 1].session == track.session
                                     ? &tracks[k + 1]
                                     : nullptr;
      // Numbers must strictly rise across the whole list, which also rules out duplicates.
      if (k > 0 && track.number <= tracks[k - 1].number) {
        return Refuse("its data blocks give " + TrackName(track.number) + " after " +
                      TrackName(tracks[k - 1].number));
      }
      if (k > 0 && track.number != tracks[k - 1].number + 1) {
        descriptor_->warnings.push_back("it gives no track between " +
                                        TrackName(tracks[k - 1].number) + " and " +
                                        TrackName(track.number));
      }
      int64_t end = 0;
      // Example: a track at LBA 0 with an index 1 length of 1000 ends at 1000 and gets 1000
      // sectors.
      if (lengths_[k].indexed) {
        end = track.address + static_cast<int64_t>(lengths_[k].index1);
      } else if (next != nullptr) {
        // Without an index block the track runs up to the next track's pregap start: next at 1250
        // with index0 150 ends this one at 1100.
        end = next->address - static_cast<int64_t>(next->index0);
      } else {
        end = SessionEnd(track.session);
      }
      if (end <= track.address) {
        return Refuse("it gives " + TrackName(track.number) + " no sectors");
      }
      track.sectors = static_cast<uint64_t>(end - track.address);
      // The next track's pregap must not begin before this track ends, even across sessions: end
      // 1000, next index0 150 and next address 1100 overlap by 50 sectors.
      if (k + 1 < tracks.size()) {
        const AlcoholTrack& after = tracks[k + 1];
        const int64_t overlap = end + static_cast<int64_t>(after.index0) - after.address;
        if (overlap > 0) {
          return Refuse("its " + TrackName(track.number) + " and " + TrackName(after.number) +
                        " overlap by " + SectorsText(static_cast<uint64_t>(overlap)) +
                        " on the disc");
        }
      }
    }
    return ReadResult::kRead;
  }

  // Where a session's last track ends without an index block: at the
  // lead-out of its A2 entry, else at its block's end address.
  int64_t SessionEnd(int session) const {
    // The session number is always a valid ordinal here, since ReadTrack receives it from
    // ReadSession.
    const SessionFacts& facts = sessions_[static_cast<size_t>(session - 1)];
    const TocTime lead_out(facts.lead_out);
    // The plain reading of the lead-out is preferred over BCD when both are valid.
    if (facts.has_lead_out && lead_out.plain_valid) return lead_out.plain;
    return facts.has_lead_out && lead_out.bcd_valid ? lead_out.bcd : facts.end;
  }

  // The session blocks' first and last tracks, and the A0-A2 entries,
  // against the tracks' own data blocks.
  void CrossCheck() {
    // Sessions with no tracks of their own are skipped; others only produce warnings, never
    // refusals.
    for (const SessionFacts& facts : sessions_) {
      const AlcoholTrack* first = nullptr;
      const AlcoholTrack* last = nullptr;
      for (const AlcoholTrack& track : descriptor_->tracks) {
        if (track.session != facts.ordinal) continue;
        if (first == nullptr) first = &track;
        last = &track;
      }
      if (first == nullptr) continue;
      const std::string session =
          "its session " + DecimalText(static_cast<uint64_t>(facts.ordinal));
      // A0 and A1 may be plain or BCD, so both readings are tried; the session block's own first
      // and last must match exactly.
      const bool listed =
          facts.first == first->number && facts.last == last->number &&
          (facts.toc_first < 0 ||
           TocNumberIs(static_cast<unsigned char>(facts.toc_first), first->number)) &&
          (facts.toc_last < 0 ||
           TocNumberIs(static_cast<unsigned char>(facts.toc_last), last->number));
      if (!listed) {
        descriptor_->warnings.push_back(session + " lists other first and last tracks than " +
                                        TrackName(first->number) + " and " +
                                        TrackName(last->number) + ", which its data blocks give");
      }
      // The lead-out only warns, since Measure has already taken each track's own length.
      if (facts.has_lead_out &&
          !TocTime(facts.lead_out).Is(last->address + static_cast<int64_t>(last->sectors))) {
        descriptor_->warnings.push_back(
            session + "'s lead-out is not where its last track ends (LBA " +
            SignedDecimalText(last->address + static_cast<int64_t>(last->sectors)) +
            "); the track's own length is taken");
      }
    }
  }

  // What a track's index block gives, until the lengths are known.
  struct Lengths {
    // Set only when an index block was read; Measure then takes index1 as the track's length.
    bool indexed = false;
    uint64_t index1 = 0;
  };

  ByteSource& mds_;
  const uint64_t size_;
  AlcoholDescriptor* descriptor_;
  std::string* problem_;
  std::vector<SessionFacts> sessions_;
  // Parallel to descriptor_->tracks: ReadTrack pushes to both together.
  std::vector<Lengths> lengths_;  // by track, as descriptor_->tracks
};

enum class Kind { kUnknown, kAudio, kMode1, kMode2 };

// Classifies the low nibble kept by ReadTrack; any other value is left unknown for the sector
// header or the data bit to decide.
Kind KindOfModeNibble(int mode) {
  switch (mode) {
    case 0x9:
      return Kind::kAudio;
    case 0xA:
      return Kind::kMode1;
    case 0xB:
    case 0xC:
    case 0xD:
      return Kind::kMode2;
    default:
      return Kind::kUnknown;
  }
}

const char* KindText(Kind kind) {
  switch (kind) {
    case Kind::kAudio:
      return "audio";
    case Kind::kMode1:
      return "Mode 1";
    case Kind::kMode2:
      return "Mode 2";
    default:
      return "data";
  }
}

// 2048 and 2336 byte sectors are chosen by size alone; raw sectors get the sub-channel variant
// when the stride is 2352 + 96 = 2448.
TrackMode ModeOf(Kind kind, uint32_t sector_size, uint64_t stride) {
  if (sector_size == 2048)
    return kind == Kind::kMode2 ? TrackMode::kMode2_2048 : TrackMode::kMode1_2048;
  if (sector_size == 2336) return TrackMode::kMode2_2336;
  const bool subchannel = stride == kRawSectorSize + kSubchannelSize;
  switch (kind) {
    case Kind::kMode1:
      return subchannel ? TrackMode::kMode1_2448 : TrackMode::kMode1_2352;
    case Kind::kMode2:
      return subchannel ? TrackMode::kMode2_2448 : TrackMode::kMode2_2352;
    default:
      return subchannel ? TrackMode::kAudio_2448 : TrackMode::kAudio;
  }
}

// A track on its way into the disc: where its first sector was found, and
// where its index 1 and its pregap are taken to lie.
struct Placed {
  // Points into the descriptor, which must outlive the builder.
  const AlcoholTrack* track = nullptr;
  // kNoFile when the descriptor names no file or the file was not opened; such tracks are kept but
  // never checked against bytes.
  int file = kNoFile;
  bool raw = false;
  // Bytes from one sector to the next, including sub-channel bytes when present.
  uint64_t stride = 0;
  bool found = false;     // its first sector's header names its start address ...
  uint64_t found_at = 0;  // ... here
  // The byte offset of index 1 and the pregap sector count, filled in by Place from the chosen
  // Layout.
  uint64_t index1 = 0;
  uint64_t pregap = 0;
};

// Where the tracks of every file lie under one reading of the start offsets
// of tracks whose sectors do not tell.
struct Layout {
  // Parallel to placed_, one entry per track.
  std::vector<uint64_t> index1, pregap;  // by track
  bool exact = true;                     // the tracks fill their files, bar gaps between sessions
};

class DiscBuilder {
 public:
  DiscBuilder(const AlcoholDescriptor& descriptor, const std::vector<DiscFile>& files, Disc* disc,
              std::string* problem)
      : descriptor_(descriptor), files_(files), disc_(disc), problem_(problem) {}

  // Steps run in order: Prepare finds sectors and strides, Place picks offsets from them,
  // CheckPlaces needs those offsets, and Decide reads the sector at each index 1.
  ReadResult Build() {
    // files_ must be opened in file_names order, since track.file indexes both.
    if (files_.size() != descriptor_.file_names.size()) {
      return Refuse("it names " + DecimalText(descriptor_.file_names.size()) + " data files, but " +
                    DecimalText(files_.size()) + " were opened");
    }
    // Descriptor warnings come first, followed by those added while building.
    disc_->warnings.assign(descriptor_.warnings.begin(), descriptor_.warnings.end());
    for (const AlcoholTrack& track : descriptor_.tracks) {
      Placed placed;
      ReadResult result = Prepare(track, &placed);
      if (result != ReadResult::kRead) return result;
      placed_.push_back(placed);
    }
    Place();
    ReadResult result = CheckPlaces();
    if (result != ReadResult::kRead) return result;
    for (const Placed& placed : placed_) {
      DiscTrack track;
      result = Decide(placed, &track.mode);
      if (result != ReadResult::kRead) return result;
      track.number = placed.track->number;
      track.session = placed.track->session;
      track.address = placed.track->address;
      track.sectors = placed.track->sectors;
      track.file = placed.file;
      track.pregap = placed.pregap;
      // The disc's offset is the index 1 byte position, whichever way the start offset was read.
      track.offset = placed.index1;
      disc_->tracks.push_back(track);
    }
    return ReadResult::kRead;
  }

 private:
  ReadResult Refuse(const std::string& text) {
    *problem_ = text;
    return ReadResult::kRefused;
  }

  const DiscFile& FileOf(const Placed& placed) const {
    return files_[static_cast<size_t>(placed.file)];
  }

  // How a file is named in messages.
  std::string FileText(int file) const {
    // A name such as "*.mdf" is shown as "the " followed by Shown(".mdf"), since it stands for the
    // .mds name with that ending.
    const std::string& name = descriptor_.file_names[static_cast<size_t>(file)];
    return name.size() > 1 && name[0] == '*' ? "the " + Shown(name.substr(1)) : Shown(name);
  }

  enum class Header { kNone, kThere, kFailed };

  // The address and mode byte that the raw sector at `at` names.
  Header ReadHeader(const Placed& placed, uint64_t at, int64_t* address, int* mode) {
    // Returns kNone when the header would run past the file or RawSectorAddress rejects it, and
    // kFailed only when the read itself fails.
    const DiscFile& file = FileOf(placed);
    unsigned char header[kSectorHeaderSize];
    if (!Fits(at, 1, kSectorHeaderSize, file.size)) return Header::kNone;
    if (!ReadExactly(*file.bytes, at, header, sizeof header)) return Header::kFailed;
    return RawSectorAddress(header, address, mode) ? Header::kThere : Header::kNone;
  }

  // Whether the raw sector at `at` names `address`.
  Header Names(const Placed& placed, uint64_t at, int64_t address) {
    // A header that names another address counts as none, while a read failure passes through.
    int64_t named = 0;
    int mode = 0;
    const Header header = ReadHeader(placed, at, &named, &mode);
    return header == Header::kThere && named != address ? Header::kNone : header;
  }

  ReadResult Prepare(const AlcoholTrack& track, Placed* placed) {
    const std::string name = TrackName(track.number);
    const uint32_t size = track.sector_size;
    placed->track = &track;
    // Raw sizes are 2352, or 2448 when the sub-channel bytes are already counted.
    placed->raw = size == kRawSectorSize || size == kRawSectorSize + kSubchannelSize;
    if (!placed->raw && size != 2048 && size != 2336) {
      return Refuse("its .mds gives " + name + " sectors of " + DecimalText(size) + " bytes");
    }
    if (!placed->raw && track.subchannel) {
      return Refuse("its .mds gives " + name + " sub-channel bytes after sectors of " +
                    DecimalText(size) + " bytes, which Morvenko cannot read");
    }
    // A size of 2448 can only count the sub-channel bytes already.
    placed->stride =
        size + (track.subchannel && placed->raw && size == kRawSectorSize ? kSubchannelSize : 0);
    placed->file = track.file;
    // A missing file is not refused here: the track is kept with no file and its mode comes from
    // the descriptor alone.
    if (placed->file == kNoFile || FileOf(*placed).bytes == nullptr) {
      placed->file = kNoFile;
      return ReadResult::kRead;
    }
    const uint64_t file_size = FileOf(*placed).size;
    // An offset exactly at the file's end passes here; CheckPlaces then refuses a track with
    // sectors but no room.
    if (track.offset > file_size) {
      return Refuse("its .mds puts " + name + " at byte " + DecimalText(track.offset) + ", " +
                    DecimalText(track.offset - file_size) + " bytes past the end of " +
                    FileText(placed->file));
    }
    return placed->raw ? FindFirstSector(placed) : ReadResult::kRead;
  }

  // A raw track's first sector names the track's start address: at the start
  // offset, or after a pregap there. Its second sector, one stride on,
  // names the next address: which tells whether 96 sub-channel bytes follow
  // each sector, where the descriptor may be wrong.
  ReadResult FindFirstSector(Placed* placed) {
    // Passes run from strictest to loosest: 0 tries the given stride with a second sector, 1 tries
    // the other stride, 2 takes the given stride on the first sector alone.
    const AlcoholTrack& track = *placed->track;
    const uint64_t given = placed->stride;
    const uint64_t other =
        given == kRawSectorSize ? kRawSectorSize + kSubchannelSize : kRawSectorSize;
    // The second sector must agree too, at either stride; failing that, the
    // first alone places the track.
    for (int pass = 0; pass < 3; ++pass) {
      const uint64_t stride = pass == 1 ? other : given;
      // Place 0 tries the start offset itself; place 1, only when there is a pregap, tries index0
      // strides further on.
      for (int place = 0; place < (track.index0 == 0 ? 1 : 2); ++place) {
        uint64_t at = 0, second = 0;
        if (!Fits(track.offset, place == 0 ? 0 : track.index0, stride, FileOf(*placed).size, &at)) {
          continue;
        }
        Header first = Names(*placed, at, track.address);
        if (first == Header::kFailed) return ReadResult::kReadFailed;
        if (first == Header::kNone) continue;
        // Single-sector tracks have no second sector to check, so the first alone decides.
        if (pass < 2 && track.sectors > 1) {
          Header next = Fits(at, 1, stride, FileOf(*placed).size, &second)
                            ? Names(*placed, second, track.address + 1)
                            : Header::kNone;
          if (next == Header::kFailed) return ReadResult::kReadFailed;
          if (next == Header::kNone) continue;
        }
        if (stride != given) {
          disc_->warnings.push_back(TrackName(track.number) + "'s sectors lie " +
                                    DecimalText(stride) + " bytes apart by their headers, not " +
                                    DecimalText(given) +
                                    " as its .mds gives; the headers are taken");
        }
        placed->stride = stride;
        placed->found = true;
        placed->found_at = at;
        return ReadResult::kRead;
      }
    }
    // No match leaves found false, and Place and Decide then fall back on the descriptor's
    // offsets.
    return ReadResult::kRead;
  }

  // Indexes of the tracks in `file` by their start offsets.
  std::vector<size_t> InFile(int file) const {
    // stable_sort keeps data-block order among tracks with equal start offsets.
    std::vector<size_t> order;
    for (size_t i = 0; i < placed_.size(); ++i) {
      if (placed_[i].file == file) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return placed_[a].track->offset < placed_[b].track->offset;
    });
    return order;
  }

  // Where the tracks lie when the start offsets of tracks whose sectors do
  // not tell point at index 1, their stored pregaps before them
  // (`after` false), or at index 0, their pregaps after them.
  Layout Lay(bool after) const {
    // Tracks are laid out file by file in offset order, each bounded by the next track's start
    // offset or the file's end.
    Layout layout;
    layout.index1.assign(placed_.size(), 0);
    layout.pregap.assign(placed_.size(), 0);
    for (size_t file = 0; file < files_.size(); ++file) {
      const std::vector<size_t> order = InFile(static_cast<int>(file));
      const uint64_t size = files_[file].size;
      uint64_t previous_end = 0;
      int previous_session = 0;
      for (size_t n = 0; n < order.size(); ++n) {
        const Placed& placed = placed_[order[n]];
        const AlcoholTrack& track = *placed.track;
        const uint64_t limit = n + 1 < order.size() ? placed_[order[n + 1]].track->offset : size;
        uint64_t index1 = track.offset, pregap = 0;
        // Whether the pregap fits between the previous track's end and this track's start offset,
        // i.e. whether it can be stored before.
        const bool room_before = Fits(previous_end, track.index0, placed.stride, track.offset);
        if (placed.found) {
          index1 = placed.found_at;
          // A sector found past the offset means the pregap lies before it in the file, as does
          // room before it.
          pregap = index1 != track.offset || room_before ? track.index0 : 0;
        } else if (after) {
          // Under the index-0 reading the pregap and sectors together must fit before the next
          // track; otherwise the offset is still taken as index 1.
          if (Fits(track.offset, track.index0 + track.sectors, placed.stride, limit)) {
            pregap = track.index0;
            index1 = track.offset + pregap * placed.stride;
          }
        } else if (room_before) {
          pregap = track.index0;
        }
        layout.index1[order[n]] = index1;
        layout.pregap[order[n]] = pregap;
        const uint64_t start = index1 - pregap * placed.stride;
        // A gap or overlap at a track's start makes the reading inexact, except at a new session
        // within the file.
        if (start != previous_end && (n == 0 || track.session == previous_session)) {
          layout.exact = false;
        }
        // A track running past its file also makes it inexact, and previous_end is clamped to the
        // file's size.
        if (!Fits(index1, track.sectors, placed.stride, size, &previous_end)) {
          layout.exact = false;
          previous_end = size;
        }
        previous_session = track.session;
      }
      // The last track must end exactly at the file's end.
      if (previous_end != size && !order.empty()) layout.exact = false;
    }
    return layout;
  }

  // Whether a start offset points at index 0 or index 1 when a pregap is
  // stored is not known: the tracks whose first sectors were found show
  // it; else the reading under which the tracks fill their files; else
  // index 1, where the start address is.
  void Place() {
    // Counts found tracks that show which reading holds: a sector found after the offset means the
    // offset is index 0, while a sector at the offset with room for pregap and sectors after it
    // counts for index 1.
    int at_index0 = 0, at_index1 = 0;
    for (size_t i = 0; i < placed_.size(); ++i) {
      const Placed& placed = placed_[i];
      const AlcoholTrack& track = *placed.track;
      if (!placed.found || track.index0 == 0) continue;
      if (placed.found_at != track.offset) {
        ++at_index0;
        continue;
      }
      const std::vector<size_t> order = InFile(placed.file);
      const auto here = std::find(order.begin(), order.end(), i);
      const uint64_t limit =
          here + 1 != order.end() ? placed_[*(here + 1)].track->offset : FileOf(placed).size;
      if (Fits(track.offset, track.index0 + track.sectors, placed.stride, limit)) ++at_index1;
    }
    // Example: a track at offset 0 with index0 150, 1000 sectors at stride 2352 and a file of
    // 1150*2352 bytes is exact only under the after reading, so that is taken.
    const Layout before = Lay(false), after = Lay(true);
    // Found tracks only decide when they all point one way; a mix falls back to the exactness
    // test.
    const bool shown = (at_index0 > 0) != (at_index1 > 0);
    const bool use_after = shown ? at_index0 > 0 : after.exact && !before.exact;
    const Layout& layout = use_after ? after : before;
    std::vector<std::string> unsettled;
    for (size_t i = 0; i < placed_.size(); ++i) {
      placed_[i].index1 = layout.index1[i];
      placed_[i].pregap = layout.pregap[i];
      // Only unfound tracks whose index 1 differs between the readings are listed, padded to two
      // digits such as "03".
      if (before.index1[i] != after.index1[i] && !placed_[i].found) {
        unsettled.push_back(PaddedDecimal(static_cast<uint64_t>(placed_[i].track->number), 2));
      }
    }
    // No warning is given when found sectors or a single exact reading settled it.
    if (!shown && before.exact == after.exact && !unsettled.empty()) {
      std::string list;
      for (size_t i = 0; i < unsettled.size(); ++i) {
        // Joins as "02, 03 and 05".
        list += (i == 0 ? "" : i + 1 == unsettled.size() ? " and " : ", ") + unsettled[i];
      }
      disc_->warnings.push_back(
          std::string(unsettled.size() == 1 ? "the start offset of track "
                                            : "the start offsets of tracks ") +
          list + " may point at index 0 or at index 1: neither the sectors nor the sizes tell; " +
          "index 1 is taken");
    }
  }

  // Every track within its file, and no two in the same bytes.
  ReadResult CheckPlaces() {
    // A track's range starts at its pregap and ends after its last sector.
    for (size_t file = 0; file < files_.size(); ++file) {
      struct Range {
        uint64_t start, end;
        int number;
      };
      std::vector<Range> ranges;
      for (const Placed& placed : placed_) {
        if (placed.file != static_cast<int>(file)) continue;
        const AlcoholTrack& track = *placed.track;
        uint64_t end = 0;
        if (!Fits(placed.index1, track.sectors, placed.stride, files_[file].size, &end)) {
          // How many whole sectors fit after index 1, to report the shortfall: 1000 sectors with
          // room for 990 reports 10.
          const uint64_t room = (files_[file].size - placed.index1) / placed.stride;
          return Refuse("its .mds gives " + TrackName(track.number) + " " +
                        SectorsText(track.sectors - room) + " more than " +
                        FileText(static_cast<int>(file)) + " holds");
        }
        ranges.push_back({placed.index1 - placed.pregap * placed.stride, end, track.number});
      }
      // After sorting by start, each range is compared only with the one before it.
      std::sort(ranges.begin(), ranges.end(),
                [](const Range& a, const Range& b) { return a.start < b.start; });
      for (size_t n = 1; n < ranges.size(); ++n) {
        if (ranges[n].start >= ranges[n - 1].end) continue;
        const int first = std::min(ranges[n].number, ranges[n - 1].number);
        const int second = std::max(ranges[n].number, ranges[n - 1].number);
        return Refuse("its .mds makes " + TrackName(first) + " and " + TrackName(second) +
                      " share " + DecimalText(ranges[n - 1].end - ranges[n].start) + " bytes of " +
                      FileText(static_cast<int>(file)));
      }
    }
    return ReadResult::kRead;
  }

  // A raw track's first sector settles whether it holds data and which mode;
  // the descriptor's mode nibble and data bit are checked against it.
  ReadResult Decide(const Placed& placed, TrackMode* mode) {
    // Descriptor facts that disagree with what is read produce a warning, except a data track
    // whose first sector holds no header, which is refused.
    const AlcoholTrack& track = *placed.track;
    const std::string name = TrackName(track.number);
    const Kind given = KindOfModeNibble(track.mode);
    Kind kind = given;
    std::string by;
    if (!placed.raw) {
      if (given == Kind::kAudio) {
        return Refuse("its .mds calls " + name + " audio, but gives it sectors of " +
                      DecimalText(track.sector_size) + " bytes");
      }
      // Non-raw sectors hold no header to read, so the size and mode nibble decide: 2336 or a Mode
      // 2 nibble gives Mode 2, otherwise Mode 1.
      kind = track.sector_size == 2336 || given == Kind::kMode2 ? Kind::kMode2 : Kind::kMode1;
      by = "its sectors of " + DecimalText(track.sector_size) + " bytes";
    } else if (placed.file == kNoFile) {
      // Nothing to convert: the descriptor alone names it.
      if (kind == Kind::kUnknown) kind = track.data ? Kind::kMode1 : Kind::kAudio;
      *mode = ModeOf(kind, track.sector_size, placed.stride);
      return ReadResult::kRead;
    } else {
      int64_t address = 0;
      int mode_byte = 0;
      const Header header = ReadHeader(placed, placed.index1, &address, &mode_byte);
      if (header == Header::kFailed) return ReadResult::kReadFailed;
      // A missing header or a mode byte other than 1 or 2 is read as audio.
      kind = header == Header::kNone ? Kind::kAudio
             : mode_byte == 1        ? Kind::kMode1
             : mode_byte == 2        ? Kind::kMode2
                                     : Kind::kAudio;
      // An unknown nibble counts as not audio here, so a data-flagged track with such a nibble is
      // refused as "data".
      if (kind == Kind::kAudio && given != Kind::kAudio && track.data) {
        return Refuse("its .mds calls " + name + " " + KindText(given) +
                      ", but its first sector is no data sector");
      }
      by = "its first sector";
    }
    std::string claims;
    if (given != Kind::kUnknown && given != kind) {
      claims = std::string("mode says ") + KindText(given);
    }
    // The data bit disagrees when it is set on a track read as audio, or clear on one read as
    // data.
    if (track.data == (kind == Kind::kAudio)) {
      claims += std::string(claims.empty() ? "" : " and its ") + "control bits say " +
                (track.data ? "data" : "audio");
    }
    if (!claims.empty()) {
      disc_->warnings.push_back(name + " is read as " + KindText(kind) + " by " + by +
                                ", though its .mds " + claims);
    }
    *mode = ModeOf(kind, track.sector_size, placed.stride);
    return ReadResult::kRead;
  }

  const AlcoholDescriptor& descriptor_;
  const std::vector<DiscFile>& files_;
  Disc* disc_;
  std::string* problem_;
  std::vector<Placed> placed_;  // by track, as descriptor_.tracks
};

}  // namespace

// The descriptor is reset before reading and again on failure, so it never holds a partial parse;
// problem is empty unless a refusal set it.
ReadResult ReadAlcoholDescriptor(ByteSource& mds, uint64_t size, AlcoholDescriptor* descriptor,
                                 std::string* problem) {
  *descriptor = AlcoholDescriptor();
  problem->clear();
  DescriptorReader reader(mds, size, descriptor, problem);
  const ReadResult result = reader.Read();
  if (result != ReadResult::kRead) *descriptor = AlcoholDescriptor();
  return result;
}

// Only a written name of the form "*.ext", with no further '*', '/', '\' or ':', stands for the
// .mds name with another ending; it is passed to ReplaceExtension with the .mds name, and any
// other name is returned as written.
std::string AlcoholDataFileName(const std::string& written, const std::string& mds_name) {
  if (written.size() > 2 && written[0] == '*' && written[1] == '.' &&
      written.find_first_of("*/\\:", 1) == std::string::npos) {
    return ReplaceExtension(mds_name, written.substr(1));
  }
  return written;
}

ReadResult AlcoholDisc(const AlcoholDescriptor& descriptor, const std::vector<DiscFile>& files,
                       Disc* disc, std::string* problem) {
  *disc = Disc();
  problem->clear();
  DiscBuilder builder(descriptor, files, disc, problem);
  const ReadResult result = builder.Build();
  // Set before the reset, so the flag survives only on success.
  disc->audio_offset_unknown = true;
  if (result != ReadResult::kRead) *disc = Disc();
  return result;
}
