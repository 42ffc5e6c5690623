#include "disc/discjuggler_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "disc/byte_order.h"

namespace {

const uint64_t kVersion2 = kDiscJugglerVersion2;
const uint64_t kVersion3 = kDiscJugglerVersion3;
const uint64_t kVersion3_5 = kDiscJugglerVersion3_5;
// The file's last 8 bytes: the version mark, then the descriptor's size or
// offset.
const size_t kEndSize = 8;

// 99 tracks with long paths, many indexes and CD-Text stay far below this.
const uint64_t kLongestDescriptor = 8 * 1048576;
const int kMostSessions = 99;
const size_t kMostTracks = 99;
const uint64_t kMostIndexes = 99;
const uint64_t kMostCdTextBlocks = 8;
const size_t kLongestCdText = 65536;

// Every track block and the disc block start with a header: this mark,
// 4 bytes, the length of a path at 0x10 and the path, then the rest.
const unsigned char kHeaderMark[12] = {0xFF, 0xFF, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
const size_t kHeaderSize = 0x30;  // without the path
const size_t kPathLength = 0x10;
const size_t kSessionBlockSize = 15;
// A track block after its CD-Text: a fixed run of fields.
const size_t kTrackTail = 0xAE;
const size_t kTailMode = 0x02;
const size_t kTailSession = 0x0A;
const size_t kTailStart = 0x12;
const size_t kTailLength = 0x16;
const size_t kTailReadMode = 0x2A;
const size_t kTailControl = 0x2E;
const size_t kTailLengthAgain = 0x33;
const size_t kTailIsrc = 0x3B;
const size_t kIsrcSize = 12;
// A disc block: the header, the disc's size, the volume id's length and
// the id, and at least this much in all besides the path and the id.
const size_t kDiscBlockLeast = 0x5F;

const uint32_t kReadModeSizes[] = {2048, 2336, 2352, 2368, 2448};
const uint64_t kReadModes = 5;
// How far from where the descriptor puts a raw data track's first sector
// its header is looked for when it is not there.
const uint64_t kSearchSectors = 2;

// One track as its block gives it.
struct TrackBlock {
  int session = 0;  // from 1
  int mode = 0;     // 0 audio, 1 Mode 1, 2 Mode 2
  uint64_t read_mode = 0;
  int64_t start = 0;     // its start address, as the block gives it
  uint64_t pregap = 0;   // index 0
  uint64_t sectors = 0;  // index 1 to its end
  unsigned flags = 0;    // kFlag..., from its control bits
  std::string isrc;      // where its 12 bytes are one
};

// Walks the descriptor's blocks, checking each length against what is
// left before using it.
class DescriptorReader {
 public:
  explicit DescriptorReader(const std::string& bytes) : bytes_(bytes) {}

  bool Read(std::vector<TrackBlock>* tracks) {
    if (bytes_.empty()) return Fail("it is empty");
    const int sessions = Byte(0);
    if (sessions == 0 || sessions > kMostSessions) {
      return Fail("it gives " + DecimalText(static_cast<uint64_t>(sessions)) + " sessions");
    }
    size_t at = 1;
    for (int session = 1;; ++session) {
      if (Left(at) < kSessionBlockSize) return Fail("it ends inside a session block");
      const size_t count = Byte(at + 1);
      at += kSessionBlockSize;
      if (session > sessions) {
        if (count != 0) return Fail("the session block after its last session lists tracks");
        break;
      }
      if (count == 0) {
        return Fail("session " + DecimalText(static_cast<uint64_t>(session)) + " lists no tracks");
      }
      if (tracks->size() + count > kMostTracks) return Fail("it lists more than 99 tracks");
      for (size_t t = 0; t < count; ++t) {
        if (!ReadTrack(session, t + 1 == count, &at, tracks)) return false;
      }
    }
    return ReadDiscBlock(at);
  }

  const std::string& problem() const { return problem_; }

 private:
  enum class Tail { kFits, kShort, kMode, kReadMode, kLengths, kNoNext };

  const unsigned char* Bytes() const {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }
  unsigned char Byte(size_t at) const { return Bytes()[at]; }
  uint64_t Number(size_t at, size_t count) const { return LittleEndian(Bytes() + at, count); }
  size_t Left(size_t at) const { return at <= bytes_.size() ? bytes_.size() - at : 0; }
  bool HasMark(size_t at) const {
    return Left(at) >= sizeof kHeaderMark && std::memcmp(Bytes() + at, kHeaderMark, 12) == 0;
  }

  bool Fail(const std::string& problem) {
    problem_ = problem;
    return false;
  }

  // The header at `at`, and the length of the path it holds.
  bool Header(size_t at, const std::string& block, size_t* path) {
    if (Left(at) < kHeaderSize) return Fail(block + " runs past the descriptor's end");
    if (!HasMark(at)) return Fail(block + " has no header mark");
    *path = Byte(at + kPathLength);
    if (Left(at) < kHeaderSize + *path) return Fail(block + " runs past the descriptor's end");
    return true;
  }

  // Whether a track block's fields after its CD-Text can start at `at`:
  // they hold together, and the next block's header follows them (after
  // the next session block, for a session's last track).
  Tail CheckTail(size_t at, bool last_in_session) const {
    if (Left(at) < kTrackTail) return Tail::kShort;
    if (Byte(at + kTailMode) > 2) return Tail::kMode;
    if (Number(at + kTailReadMode, 4) >= kReadModes) return Tail::kReadMode;
    if (Number(at + kTailLength, 4) != Number(at + kTailLengthAgain, 4)) return Tail::kLengths;
    const size_t next = at + kTrackTail + (last_in_session ? kSessionBlockSize : 0);
    return HasMark(next) ? Tail::kFits : Tail::kNoNext;
  }

  bool TailProblem(Tail tail, size_t at, bool last_in_session, const std::string& block) {
    switch (tail) {
      case Tail::kShort:
        return Fail(block + " runs past the descriptor's end");
      case Tail::kMode:
        return Fail(block + " gives the track mode " + DecimalText(Byte(at + kTailMode)));
      case Tail::kReadMode:
        return Fail(block + " gives the read mode " + DecimalText(Number(at + kTailReadMode, 4)));
      case Tail::kLengths:
        return Fail(block + " gives two lengths, " + DecimalText(Number(at + kTailLength, 4)) +
                    " and " + DecimalText(Number(at + kTailLengthAgain, 4)) + " sectors");
      case Tail::kNoNext:
        return Fail(block + (last_in_session ? " is not followed by a session block and a header"
                                             : " is not followed by a header"));
      case Tail::kFits:
        break;
    }
    return true;
  }

  bool ReadTrack(int session, bool last_in_session, size_t* at, std::vector<TrackBlock>* tracks) {
    const std::string name = TrackName(tracks->size() + 1);
    const std::string block = name + "'s block";
    size_t path = 0;
    if (!Header(*at, block, &path)) return false;
    size_t field = *at + kHeaderSize + path;
    if (Left(field) < 2) return Fail(block + " runs past the descriptor's end");
    const uint64_t indexes = Number(field, 2);
    if (indexes < 2 || indexes > kMostIndexes) {
      return Fail(block + " gives an index count of " + DecimalText(indexes));
    }
    field += 2;
    if (Left(field) < indexes * 4 + 4) return Fail(block + " runs past the descriptor's end");
    TrackBlock track;
    track.session = session;
    track.pregap = Number(field, 4);
    for (uint64_t i = 1; i < indexes; ++i) track.sectors += Number(field + 4 * i, 4);
    field += static_cast<size_t>(indexes) * 4;
    const uint64_t cd_text_blocks = Number(field, 4);
    if (cd_text_blocks > kMostCdTextBlocks) {
      return Fail(block + " gives " + DecimalText(cd_text_blocks) + " CD-Text blocks");
    }
    field += 4;
    // How CD-Text is laid out is not needed: it ends where the fields
    // after it hold together and the next block's header follows them.
    size_t tail = field;
    Tail fits = CheckTail(tail, last_in_session);
    if (cd_text_blocks != 0) {
      while (fits != Tail::kFits && tail - field < kLongestCdText && Left(tail) > kTrackTail) {
        fits = CheckTail(++tail, last_in_session);
      }
      if (fits != Tail::kFits) {
        return Fail("no track fields that hold together follow " + name + "'s CD-Text");
      }
    }
    if (!TailProblem(fits, tail, last_in_session, block)) return false;

    track.mode = Byte(tail + kTailMode);
    const uint64_t session_field = Number(tail + kTailSession, 4);
    if (session_field != static_cast<uint64_t>(session - 1)) {
      return Fail(block + " places it in session " + DecimalText(session_field + 1) +
                  ", but it stands in session " + DecimalText(static_cast<uint64_t>(session)));
    }
    track.start = static_cast<int32_t>(static_cast<uint32_t>(Number(tail + kTailStart, 4)));
    track.read_mode = Number(tail + kTailReadMode, 4);
    track.flags = static_cast<unsigned>(Number(tail + kTailControl, 4)) &
                  (kFlagPreEmphasis | kFlagCopyPermitted | kFlagFourChannels);
    track.isrc = bytes_.substr(tail + kTailIsrc, kIsrcSize);
    const bool isrc = std::all_of(track.isrc.begin(), track.isrc.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    });
    if (!isrc) track.isrc.clear();
    const uint64_t length = Number(tail + kTailLength, 4);
    if (track.pregap + track.sectors != length) {
      return Fail(name + "'s indexes add up to " + DecimalText(track.pregap + track.sectors) +
                  " sectors, but its block gives a length of " + DecimalText(length));
    }
    if (track.sectors == 0) return Fail(name + " has no sectors after its pregap");
    *at = tail + kTrackTail;
    tracks->push_back(track);
    return true;
  }

  // The disc block runs to the descriptor's end; only its length is
  // checked, as nothing in it is needed.
  bool ReadDiscBlock(size_t at) {
    size_t path = 0;
    if (!Header(at, "the disc block", &path)) return false;
    const size_t volume = at + kHeaderSize + path + 4;
    if (Left(volume) < 1 || Left(at) < kDiscBlockLeast + path + Byte(volume)) {
      return Fail("the disc block runs past the descriptor's end");
    }
    return true;
  }

  const std::string& bytes_;
  std::string problem_;
};

// How a track's sectors are stored, from its mode (0 audio, 1, 2) and its
// read mode; false for a pairing that no sector has.
bool ModeOf(int mode, uint64_t read_mode, TrackMode* track_mode) {
  static const TrackMode kAudio[] = {TrackMode::kAudio, TrackMode::kAudio, TrackMode::kAudio,
                                     TrackMode::kAudio_2368, TrackMode::kAudio_2448};
  static const TrackMode kMode1[] = {TrackMode::kMode1_2048, TrackMode::kMode1_2048,
                                     TrackMode::kMode1_2352, TrackMode::kMode1_2368,
                                     TrackMode::kMode1_2448};
  static const TrackMode kMode2[] = {TrackMode::kMode2_2048, TrackMode::kMode2_2336,
                                     TrackMode::kMode2_2352, TrackMode::kMode2_2368,
                                     TrackMode::kMode2_2448};
  const TrackMode* modes = mode == 0 ? kAudio : mode == 1 ? kMode1 : kMode2;
  *track_mode = modes[read_mode];
  return FormatOf(*track_mode).size == kReadModeSizes[read_mode];
}

// A track where the descriptor puts it.
struct PlacedTrack {
  TrackBlock block;
  size_t number = 0;
  TrackMode mode = TrackMode::kAudio;
  uint64_t offset = 0;  // of index 1
  uint64_t end = 0;     // one past its last byte
  int64_t address = 0;  // of index 1

  const SectorFormat& format() const { return FormatOf(mode); }
  bool raw_data() const { return format().mode_byte != 0; }
};

// What a raw data track's first sector says.
struct FirstSector {
  bool valid = false;  // a data sector's header where the descriptor puts it
  int64_t address = 0;
  int mode = 0;
  std::string finding;  // what was found instead
};

bool DataHeader(const unsigned char* header, int64_t* address, int* mode) {
  return RawSectorAddress(header, address, mode) && (*mode == 1 || *mode == 2);
}

// Reads the header of the track's first sector; where it is no data
// sector's header, looks for the nearest one within two sectors, as data
// shifted by a few bytes has it. False when the image could not be read.
bool ReadFirstSector(ByteSource& image, uint64_t data_end, const PlacedTrack& track,
                     FirstSector* sector) {
  const uint64_t size = track.format().size, reach = kSearchSectors * size;
  const uint64_t from = track.offset > reach ? track.offset - reach : 0;
  const uint64_t to = std::min(data_end, track.offset + reach + kSectorHeaderSize);
  std::string window(static_cast<size_t>(to - from), '\0');
  if (!ReadExactly(image, from, &window[0], window.size())) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(window.data());
  const auto here = static_cast<size_t>(track.offset - from);
  const std::string at = TrackName(track.number) + "'s first sector, at byte " +
                         DecimalText(track.offset) + " where the descriptor puts it,";
  if (DataHeader(bytes + here, &sector->address, &sector->mode)) {
    sector->valid = true;
    return true;
  }
  if (std::memcmp(bytes + here, kSyncPattern, sizeof kSyncPattern) == 0) {
    sector->finding = at + " has a header that names no data sector";
    return true;
  }
  auto distance = [here](size_t i) { return i > here ? i - here : here - i; };
  size_t nearest = window.size();
  for (size_t i = 0; i + kSectorHeaderSize <= window.size(); ++i) {
    int64_t address = 0;
    int mode = 0;
    if ((nearest == window.size() || distance(i) < distance(nearest)) &&
        DataHeader(bytes + i, &address, &mode)) {
      nearest = i;
    }
  }
  if (nearest == window.size()) {
    sector->finding = at + " has no sync pattern, nor has any sector within two sectors of it";
  } else {
    sector->finding = at + " has no sync pattern, but one lies " + DecimalText(distance(nearest)) +
                      " bytes " + (nearest > here ? "later" : "earlier") + ": the data is shifted";
  }
  return true;
}

ReadResult Refuse(std::string* problem, const std::string& text) {
  *problem = text;
  return ReadResult::kRefused;
}

// What a track's start address names: its pregap's first sector counted
// from 00:00:00, or else its index 1 as a disc address. Both give 0 for a
// first track with the usual pregap of 150 sectors.
enum class StartReading { kPregap, kIndex1 };

// Gives each track its disc address by the reading. The first session's
// sectors are stored from 00:00:00 on and later sessions' tracks follow
// their first track, so the start addresses must agree with the tracks'
// places in the image; the first track of a later session places it.
bool PlaceOnDisc(std::vector<PlacedTrack>& tracks, StartReading reading, std::string* problem) {
  int64_t end = -150;  // of the track before, by its disc address
  for (size_t i = 0; i < tracks.size(); ++i) {
    PlacedTrack& track = tracks[i];
    const TrackBlock& block = track.block;
    const auto pregap = static_cast<int64_t>(block.pregap);
    const int64_t given =
        reading == StartReading::kPregap ? block.start - 150 : block.start - pregap;
    const bool opens_session = i != 0 && tracks[i - 1].block.session != block.session;
    if (opens_session && given < end) {
      *problem = "session " + DecimalText(static_cast<uint64_t>(block.session)) +
                 " would start at disc address " + SignedDecimalText(given) + ", before session " +
                 DecimalText(static_cast<uint64_t>(block.session - 1)) + " ends at " +
                 SignedDecimalText(end);
      return false;
    }
    if (!opens_session && given != end) {
      *problem = "its descriptor puts " + TrackName(track.number) + "'s pregap at disc address " +
                 SignedDecimalText(given) + ", not at " + SignedDecimalText(end) + " where " +
                 (i == 0 ? std::string("the disc begins") : TrackName(i) + " ends");
      return false;
    }
    track.address = given + pregap;
    end = track.address + static_cast<int64_t>(block.sectors);
  }
  return true;
}

// Places the tracks one after the other from byte 0, checks them against
// each other, the bytes before the descriptor and their first sectors,
// and fills the disc.
ReadResult PlaceTracks(ByteSource& image, uint64_t data_end, const std::vector<TrackBlock>& blocks,
                       Disc* disc, std::string* problem) {
  std::vector<std::string> warnings;
  std::vector<PlacedTrack> tracks;
  uint64_t at = 0;
  for (const TrackBlock& block : blocks) {
    PlacedTrack track;
    track.block = block;
    track.number = tracks.size() + 1;
    if (!ModeOf(block.mode, block.read_mode, &track.mode)) {
      return Refuse(problem, TrackName(track.number) + "'s block gives it " +
                                 (block.mode == 0 ? "audio" : "Mode 1") + " sectors of " +
                                 DecimalText(kReadModeSizes[block.read_mode]) +
                                 " bytes, which Morvenko cannot read");
    }
    const uint64_t size = track.format().size;
    track.offset = at + block.pregap * size;
    track.end = track.offset + block.sectors * size;
    at = track.end;
    tracks.push_back(track);
  }

  if (at != data_end) {
    std::string text;
    if (at > data_end) {
      size_t first = 0;
      while (tracks[first].end <= data_end) ++first;
      text = "its tracks need " + DecimalText(at - data_end) +
             " bytes more than lie before its descriptor, from " + TrackName(tracks[first].number) +
             " on";
    } else {
      text = "its tracks end " + DecimalText(data_end - at) + " bytes before its descriptor begins";
    }
    for (const PlacedTrack& track : tracks) {
      if (!track.raw_data() || track.offset + kSectorHeaderSize > data_end) continue;
      FirstSector sector;
      if (!ReadFirstSector(image, data_end, track, &sector)) return ReadResult::kReadFailed;
      if (!sector.valid) {
        text += "; " + sector.finding;
        break;
      }
    }
    return Refuse(problem, text);
  }

  std::string placing;
  if (!PlaceOnDisc(tracks, StartReading::kPregap, &placing)) {
    std::string ignored;
    if (!PlaceOnDisc(tracks, StartReading::kIndex1, &ignored)) return Refuse(problem, placing);
    warnings.push_back(
        "its descriptor gives each track's index 1 as its start, not its pregap's first sector");
  }

  for (PlacedTrack& track : tracks) {
    const std::string name = TrackName(track.number);
    if (track.address < 0) {
      return Refuse(problem, name + " would start at disc address " +
                                 SignedDecimalText(track.address) + ", before any track can");
    }
    if (!track.raw_data()) continue;
    // A raw data track's first sector settles its mode, and must name the
    // address the descriptor gives: where it does not, the track's bytes
    // may lie elsewhere than the descriptor says.
    FirstSector sector;
    if (!ReadFirstSector(image, data_end, track, &sector)) return ReadResult::kReadFailed;
    if (!sector.valid) return Refuse(problem, sector.finding);
    if (sector.address != track.address) {
      return Refuse(problem, name + "'s first sector names disc address " +
                                 SignedDecimalText(sector.address) + ", not " +
                                 SignedDecimalText(track.address) + " as its descriptor gives");
    }
    if (sector.mode != track.format().mode_byte) {
      const int block_mode = track.format().mode_byte;
      ModeOf(sector.mode, track.block.read_mode, &track.mode);
      warnings.push_back(name + " is Mode " + DecimalText(static_cast<uint64_t>(sector.mode)) +
                         " by its sectors' headers, not Mode " +
                         DecimalText(static_cast<uint64_t>(block_mode)) + " as its block gives");
    }
  }

  for (const PlacedTrack& track : tracks) {
    DiscTrack out;
    out.number = static_cast<int>(track.number);
    out.session = track.block.session;
    out.mode = track.mode;
    out.address = track.address;
    out.sectors = track.block.sectors;
    out.pregap = track.block.pregap;
    SetCode(track.block.isrc, out.isrc, sizeof out.isrc);
    out.flags = track.block.flags;
    out.file = 0;
    out.offset = track.offset;
    disc->tracks.push_back(out);
  }
  disc->warnings.assign(warnings.begin(), warnings.end());
  disc->audio_offset_unknown = true;
  return ReadResult::kRead;
}

}  // namespace

ReadResult ReadDiscJugglerImage(const DiscFile& cdi, Disc* disc, std::string* problem) {
  *disc = Disc();
  problem->clear();
  if (cdi.size < kEndSize) return Refuse(problem, "it is too short for a DiscJuggler image");
  unsigned char end[kEndSize];
  if (!ReadExactly(*cdi.bytes, cdi.size - kEndSize, end, sizeof end)) {
    return ReadResult::kReadFailed;
  }
  const uint64_t version = LittleEndian(end, 4), value = LittleEndian(end + 4, 4);
  if (version != kVersion2 && version != kVersion3 && version != kVersion3_5) {
    return Refuse(problem, "it does not end in a DiscJuggler version mark");
  }
  // Version 3.5 gives the descriptor's size, versions 2 and 3 its offset;
  // but old images are found that give its size there too, so for them both
  // are tried, the offset first, and the first whose blocks parse is kept.
  const bool either = version != kVersion3_5;
  uint64_t starts[2];
  int readings = 0;
  if (either && value < cdi.size) starts[readings++] = value;
  if (value <= cdi.size && (readings == 0 || cdi.size - value != value)) {
    starts[readings++] = cdi.size - value;
  }
  if (readings == 0) {
    return Refuse(problem, std::string("its descriptor ") + (either ? "size or offset" : "size") +
                               ", " + DecimalText(value) + " bytes, is larger than the file");
  }
  // Where no reading parses, what is said is of the reading that the version
  // mark asks for, unless only the other has a track block's header where
  // the first one belongs: the descriptor is there, whatever else is wrong
  // with it. A session count is no such sign: any byte of track data may
  // look like one.
  std::string told;
  bool told_has_block = false;
  for (int reading = 0; reading < readings; ++reading) {
    const uint64_t start = starts[reading];
    // The descriptor's blocks end with the version mark, before the last 4 bytes.
    const uint64_t length = start <= cdi.size - 4 ? cdi.size - 4 - start : 0;
    const std::string where = "its descriptor at byte " + DecimalText(start);
    std::string why;
    bool has_block = false;
    std::vector<TrackBlock> blocks;
    if (length > kLongestDescriptor) {
      why = where + " would be " + DecimalText(length) + " bytes long, more than any needs";
    } else {
      std::string bytes(static_cast<size_t>(length), '\0');
      if (length != 0 && !ReadExactly(*cdi.bytes, start, &bytes[0], bytes.size())) {
        return ReadResult::kReadFailed;
      }
      DescriptorReader reader(bytes);
      if (reader.Read(&blocks)) return PlaceTracks(*cdi.bytes, start, blocks, disc, problem);
      why = where + " does not hold together: " + reader.problem();
      const size_t first_block = 1 + kSessionBlockSize;
      has_block = bytes.size() >= first_block + sizeof kHeaderMark &&
                  std::memcmp(bytes.data() + first_block, kHeaderMark, sizeof kHeaderMark) == 0;
    }
    if (told.empty() || (has_block && !told_has_block)) {
      told = why;
      told_has_block = has_block;
    }
  }
  return Refuse(problem, told);
}
