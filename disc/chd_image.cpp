/*
 * Reads a version 5 CHD image's header, its chain of metadata, the disc layout that the metadata
 * describes, and the map of its hunks, then reads single hunks on demand. ReadChd builds a Reader
 * over the caller's layout and problem text, and Reader::Read runs these steps in order: header,
 * metadata, content, then the compressed or uncompressed map, ending with CheckHunks. Any refusal
 * resets the layout, so callers never see a partial one. ChdDisc turns a layout into a Disc; for
 * images without metadata it looks for a file system name in the decoded bytes. ReadStoredHunk
 * fills one hunk that is zeros, stored raw or compressed, checking its CRC when the map gave one,
 * and ChdHunkName names a hunk in messages by the sectors it holds.
 */
#include "disc/chd_image.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "disc/chd_bits.h"

namespace {

const unsigned char kMagic[kChdMagicSize] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
// ReadChdHeader refuses any other version before it reads any other field.
constexpr uint32_t kVersion = 5;

// Hunks of more than this are refused: chdman makes them at most 512 KiB,
// and a reader holds several of them for each thread.
constexpr uint32_t kMostHunkBytes = 1048576;

// The chain of metadata entries is walked this far: a CD has at most 99
// tracks, and a chain that goes on loops.
constexpr size_t kMostMetadata = 1024;
// Each entry's header is a 4-byte tag, a flags byte, a 3-byte length and the 8-byte offset of the
// next entry, where 0 ends the chain; ReadMetadata parses them in that order.
constexpr size_t kMetadataHeaderSize = 16;
// The longest CD metadata read: a CHCD entry holds 2,380 bytes.
constexpr uint32_t kLongestTrackMetadata = 4096;

// The last tag names a compressor, not metadata: Read refuses any image whose header lists it in
// any of the four slots.
constexpr uint32_t kCht2 = ChdTag("CHT2"), kChtr = ChdTag("CHTR"), kChcd = ChdTag("CHCD"),
                   kChgd = ChdTag("CHGD"), kChgt = ChdTag("CHGT"), kDvd = ChdTag("DVD "),
                   kHardDisk = ChdTag("GDDD"), kLaserDiscCodec = ChdTag("avhu");

// The map's types of hunk, as its bit stream codes them: the kinds of
// ChdHunkKind, then those that it turns into them.
enum MapType {
  // Types 0 to 3 are hunks compressed with the header's codec in that slot; ReadCompressedMap
  // handles types 0 to 4 alike as data held in the file.
  kCompressed0 = 0,
  kUncompressed = 4,
  kSelfType = 5,
  kParentType = 6,
  kRunSmall = 7,     // the last type again, 3 to 18 times
  kRunLarge = 8,     // the last type again, 19 to 274 times
  kSelfSame = 9,     // the hunk that the last self reference named
  kSelfNext = 10,    // the one after it
  kParentHere = 11,  // the parent's unit at this hunk's own place
  kParentSame = 12,  // the parent unit that the last parent reference named
  kParentNext = 13,  // the one a hunk after it
  // The tree has 16 symbols, but only types 0 to 13 are accepted; run lengths reuse the symbols as
  // 4-bit digits, 0 to 15.
  kMapTypes = 16,
};
// The map header holds a 4-byte length, a 6-byte offset of the first stored hunk, a 2-byte CRC,
// and then the bit widths of the length, self and parent fields in bytes 12 to 14.
constexpr size_t kMapHeaderSize = 16;

// PlaceTracks puts a GD-ROM track whose disc address is this or more in session 2.
constexpr int64_t kHighDensityArea = 45000;

// Folds bytes in, most significant first; callers pass at most 8, so the value fits. For example,
// {0x01, 0x02} gives 258.
uint64_t BigEndian(const unsigned char* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// Reads `count` bytes that the file has been found to hold.
ReadResult ReadHeld(ByteSource& file, uint64_t offset, void* buffer, size_t count,
                    std::string* problem) {
  // An empty read succeeds without touching the file.
  if (count == 0) return ReadResult::kRead;
  size_t delivered = 0;
  if (!file.ReadAt(offset, buffer, count, &delivered)) return ReadResult::kReadFailed;
  // The caller has already checked the size, so a short read means the file changed underneath; it
  // is reported as a refusal, not as a failed read.
  if (delivered == count) return ReadResult::kRead;
  *problem = "it has become shorter while it was read";
  return ReadResult::kRefused;
}

// A CD track type: its name in CD metadata, the name of the same type that
// a CUE sheet would give, the bytes of each frame that it keeps, and the
// sector row of its frames. CHCD entries give a type by its place here.
struct TrackType {
  const char* name;
  const char* alias;
  uint32_t data_bytes;
  TrackMode mode;
};

// ParseBinary uses a CHCD type number as an index into this table, so the order must stay.
// FindType takes the first match, so the alias "MODE2/2336" finds MODE2, not MODE2_FORM_MIX.
const TrackType kTrackTypes[] = {
    {"MODE1", "MODE1/2048", 2048, TrackMode::kChdMode1},
    {"MODE1_RAW", "MODE1/2352", 2352, TrackMode::kMode1_2448},
    {"MODE2", "MODE2/2336", 2336, TrackMode::kChdMode2},
    {"MODE2_FORM1", "MODE2/2048", 2048, TrackMode::kChdMode2Form1},
    {"MODE2_FORM2", "MODE2/2324", 2324, TrackMode::kChdMode2Form2},
    {"MODE2_FORM_MIX", "MODE2/2336", 2336, TrackMode::kChdMode2},
    {"MODE2_RAW", "MODE2/2352", 2352, TrackMode::kMode2_2448},
    {"AUDIO", "AUDIO", 2352, TrackMode::kAudio_2448},
};
// ParseBinary uses this as the bound on a stored type number.
constexpr size_t kTrackTypeCount = sizeof kTrackTypes / sizeof kTrackTypes[0];

// One track as CD metadata gives it.
struct TrackEntry {
  int number = 0;
  const TrackType* type = nullptr;
  // For example, FRAMES:1000 with PAD:4 and a stored PREGAP:150 leaves 846 sectors of the track
  // itself.
  uint64_t frames = 0;  // stored, with a stored pregap and PAD frames
  uint64_t pad = 0;     // GD-ROM: zero frames up to the next track, stored
  uint64_t pregap = 0;  // stored when pregap_stored
  bool pregap_stored = false;
  uint64_t postgap = 0;  // never stored
  bool subcode = false;  // its frames hold sub-channel data
};

// A number of at most 9 digits.
bool ParseCount(const std::string& text, uint64_t* value) {
  // The nine-digit limit keeps the value below 10^9, so the loop cannot overflow. Empty or longer
  // text, or any non-digit such as a sign, is refused; "301" gives 301.
  if (text.empty() || text.size() > 9) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// Matches a metadata type name or its CUE alias; null when neither matches.
const TrackType* FindType(const std::string& name) {
  for (const TrackType& type : kTrackTypes) {
    if (name == type.name || name == type.alias) return &type;
  }
  return nullptr;
}

// Fills the caller's layout in place: header_ refers to the header inside that layout, and
// problem_ to the caller's text. The steps keep state in the layout, so each Reader runs Read
// once.
class Reader {
 public:
  Reader(ByteSource& file, uint64_t file_size, ChdLayout* layout, std::string* problem)
      : file_(file),
        file_size_(file_size),
        layout_(*layout),
        header_(layout->header),
        problem_(*problem) {}

  // Each step needs the ones before it: the metadata chain starts at an offset in the header,
  // ReadContent looks at the metadata, and the map's width checks and CheckHunks use the header's
  // sizes and codecs.
  ReadResult Read() {
    ReadResult result = ReadChdHeader(file_, file_size_, &header_, &problem_);
    if (result != ReadResult::kRead) return result;
    if (std::find(std::begin(header_.compressors), std::end(header_.compressors),
                  kLaserDiscCodec) != std::end(header_.compressors)) {
      return Refuse("it is a LaserDisc image, not a disc");
    }
    if ((result = ReadMetadata()) != ReadResult::kRead) return result;
    if ((result = ReadContent()) != ReadResult::kRead) return result;
    return header_.compressed() ? ReadCompressedMap() : ReadUncompressedMap();
  }

 private:
  ReadResult Refuse(const std::string& text) {
    problem_ = text;
    return ReadResult::kRefused;
  }

  // Follows next-entry offsets until one is 0. The cap on entries turns a chain that loops back on
  // itself into a refusal rather than an endless walk.
  ReadResult ReadMetadata() {
    for (uint64_t at = header_.meta_offset; at != 0;) {
      if (layout_.metadata.size() == kMostMetadata) {
        return Refuse("its chain of metadata goes on past " + DecimalText(kMostMetadata) +
                      " entries");
      }
      // `at` is compared with the size before the subtraction, so the subtraction cannot wrap for
      // an offset past the end.
      if (at > file_size_ || file_size_ - at < kMetadataHeaderSize) {
        return Refuse("its metadata entry at offset " + DecimalText(at) +
                      " lies past the end of the file: it is cut short");
      }
      unsigned char bytes[kMetadataHeaderSize];
      const ReadResult result = ReadHeld(file_, at, bytes, sizeof bytes, &problem_);
      if (result != ReadResult::kRead) return result;
      ChdMetadata entry;
      entry.tag = static_cast<uint32_t>(BigEndian(bytes, 4));
      entry.flags = bytes[4];
      entry.length = static_cast<uint32_t>(BigEndian(bytes + 5, 3));
      entry.offset = at + kMetadataHeaderSize;
      // entry.offset is at most file_size_ after the check above, so this subtraction cannot wrap
      // either.
      if (entry.length > file_size_ - entry.offset) {
        return Refuse("its metadata entry at offset " + DecimalText(at) +
                      " runs past the end of the file: it is cut short");
      }
      layout_.metadata.push_back(entry);
      at = BigEndian(bytes + 8, 8);
    }
    return ReadResult::kRead;
  }

  // The entries with a tag, in the order of the chain.
  std::vector<const ChdMetadata*> Entries(uint32_t tag) const {
    std::vector<const ChdMetadata*> entries;
    for (const ChdMetadata& entry : layout_.metadata) {
      if (entry.tag == tag) entries.push_back(&entry);
    }
    return entries;
  }

  ReadResult ReadContent() {
    // Any hard-disk metadata entry refuses the image, even when disc metadata is present as well.
    if (!Entries(kHardDisk).empty()) return Refuse("it is a hard-disk image, not a disc");
    // Track n is the n-th entry of the first of these tags that has one:
    // an image might hold more than one kind.
    const std::vector<const ChdMetadata*> kinds[] = {Entries(kChtr), Entries(kCht2), Entries(kChgt),
                                                     Entries(kChgd)};
    std::vector<const ChdMetadata*> tracks;
    // Track n comes from the first kind, in the order CHTR, CHT2, CHGT, CHGD, that has an n-th
    // entry. For example, 3 CHT2 entries and 5 CHGD entries give tracks 1 to 3 from CHT2 and
    // tracks 4 and 5 from CHGD.
    for (size_t n = 0;; ++n) {
      const ChdMetadata* found = nullptr;
      for (const auto& kind : kinds) {
        if (n < kind.size()) {
          found = kind[n];
          break;
        }
      }
      if (found == nullptr) break;
      tracks.push_back(found);
    }
    // The binary CHCD entries are used only when there are no text entries; ReadTracks reads just
    // the first of them.
    const std::vector<const ChdMetadata*> binary = Entries(kChcd);
    const bool dvd = !Entries(kDvd).empty();
    if (dvd && (!tracks.empty() || !binary.empty())) {
      return Refuse("it holds both CD and DVD metadata");
    }
    if (!tracks.empty() || !binary.empty()) return ReadTracks(tracks, binary);
    if (dvd) {
      layout_.content = ChdContent::kDvd;
      return DvdTrack();
    }
    // With no metadata at all, the image must have sectors of kUserDataSize bytes. Whether it
    // really holds a file system is checked later, in ChdDisc, once hunks can be decoded.
    if (header_.unit_bytes != kUserDataSize) {
      return Refuse("it holds no CD, GD-ROM or DVD metadata, and its " +
                    DecimalText(header_.unit_bytes) +
                    "-byte sectors are no DVD's: it is no disc image");
    }
    layout_.content = ChdContent::kNoMetadata;
    return ReadResult::kRead;
  }

  // Builds one Mode 1 track of whole sectors; a partial last sector is dropped with a warning.
  ReadResult DvdTrack() {
    DiscTrack track;
    track.number = 1;
    track.mode = TrackMode::kMode1_2048;
    track.sectors = header_.logical_bytes / kUserDataSize;
    if (track.sectors == 0) return Refuse("it holds less than one sector");
    const uint64_t rest = header_.logical_bytes % kUserDataSize;
    if (rest != 0) {
      layout_.disc.warnings.push_back("its data ends in a part of a sector; its last " +
                                      DecimalText(rest) + " bytes are left out");
    }
    layout_.disc.tracks.push_back(track);
    return ReadResult::kRead;
  }

  // The length cap bounds the buffer before anything is read.
  ReadResult ReadPayload(const ChdMetadata& entry, std::string* payload) {
    if (entry.length > kLongestTrackMetadata) {
      return Refuse("its track metadata at offset " + DecimalText(entry.offset) + " is " +
                    DecimalText(entry.length) + " bytes long, far more than a track needs");
    }
    payload->assign(entry.length, '\0');
    return ReadHeld(file_, entry.offset, payload->data(), payload->size(), &problem_);
  }

  // A text entry: "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:301 ...",
  // NUL-terminated; what it names, key by key.
  ReadResult ParseText(const std::string& payload, size_t n, TrackEntry* track) {
    // The text ends at its first NUL; a payload without one is used whole.
    const std::string text = payload.substr(0, payload.find('\0'));
    const std::string where = "its metadata of track " + DecimalText(n + 1);
    std::string type, pgtype;
    bool have_number = false, have_frames = false;
    // Splits on single spaces. Fields without a colon, such as the empty ones between two spaces,
    // are skipped, unknown keys are ignored, and a key that appears twice keeps its last value.
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find(' ', at), text.size());
      const std::string field = text.substr(at, end - at);
      // After the last field, `at` passes text.size() and the loop ends.
      at = end + 1;
      const size_t colon = field.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
      uint64_t count = 0;
      // Every value is tried as a number, but the result matters only for the five numeric keys;
      // TYPE and the others keep the raw text.
      const bool numeric = ParseCount(value, &count);
      if (key == "TYPE") {
        type = value;
      } else if (key == "SUBTYPE") {
        // Any subtype other than NONE marks the track as holding subcode.
        track->subcode = value != "NONE";
      } else if (key == "PGTYPE") {
        pgtype = value;
      } else if (key == "TRACK" || key == "FRAMES" || key == "PAD" || key == "PREGAP" ||
                 key == "POSTGAP") {
        if (!numeric) return Refuse(where + " gives " + key + " as " + Shown(value));
        if (key == "TRACK") {
          track->number = static_cast<int>(count);
          have_number = true;
        } else if (key == "FRAMES") {
          track->frames = count;
          have_frames = true;
        } else if (key == "PAD") {
          track->pad = count;
        } else if (key == "PREGAP") {
          track->pregap = count;
        } else {
          track->postgap = count;
        }
      }
    }
    // TRACK, FRAMES and TYPE are required; PAD, PREGAP and POSTGAP default to 0.
    if (!have_number || !have_frames || type.empty()) {
      return Refuse(where + " lacks its TRACK, TYPE or FRAMES: " + Shown(text));
    }
    track->type = FindType(type);
    if (track->type == nullptr) {
      return Refuse(where + " gives the type " + Shown(type) + ", which is no CD track type");
    }
    // A pregap is stored when its type starts with V ("VAUDIO").
    track->pregap_stored = !pgtype.empty() && pgtype[0] == 'V';
    return ReadResult::kRead;
  }

  // The oldest kind, binary: the track count, then 99 records of six
  // 32-bit words (type, subtype, data size, subcode size, frames, extra
  // frames), big-endian unless the count then makes no sense.
  ReadResult ParseBinary(const std::string& payload, std::vector<TrackEntry>* tracks) {
    // `index` counts 32-bit words from the start of the payload, and callers check the payload's
    // length before reading any word. `little` picks the byte order.
    auto word = [&](size_t index, bool little) {
      const auto* at = reinterpret_cast<const unsigned char*>(payload.data()) + 4 * index;
      return little ? uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
                          uint32_t{at[3]} << 24
                    : static_cast<uint32_t>(BigEndian(at, 4));
    };
    if (payload.size() < 4) return Refuse("its CHCD metadata is cut short");
    bool little = false;
    uint32_t count = word(0, false);
    // A count above 99 read big-endian is taken as a sign of a little-endian entry. For example,
    // the bytes 05 00 00 00 read big-endian as 83886080, and little-endian they give 5.
    if (count > 99) {
      little = true;
      count = word(0, true);
    }
    if (count == 0 || count > 99) return Refuse("its CHCD metadata gives no track count");
    // The payload needs the count word plus six words for each track that it gives, not all 99
    // records; 2 tracks need 52 bytes.
    if (payload.size() < 4 + size_t{count} * 24) return Refuse("its CHCD metadata is cut short");
    // Record t starts at word 1 + 6t. Word 2 (the subtype) and the extra-frames word are not read,
    // so pad and pregap stay 0 for these tracks.
    for (uint32_t t = 0; t < count; ++t) {
      TrackEntry track;
      track.number = static_cast<int>(t + 1);
      const uint32_t type = word(1 + 6 * t, little);
      const uint32_t data_bytes = word(3 + 6 * t, little);
      // The stored data size confirms the type.
      if (type >= kTrackTypeCount || kTrackTypes[type].data_bytes != data_bytes) {
        return Refuse("its CHCD metadata gives " + TrackName(track.number) + " the type " +
                      DecimalText(type) + " with " + DecimalText(data_bytes) +
                      " bytes a frame, which is no CD track type");
      }
      track.type = &kTrackTypes[type];
      // A nonzero subcode size marks the track as holding subcode.
      track.subcode = word(4 + 6 * t, little) != 0;
      track.frames = word(5 + 6 * t, little);
      tracks->push_back(track);
    }
    return ReadResult::kRead;
  }

  ReadResult ReadTracks(const std::vector<const ChdMetadata*>& text_entries,
                        const std::vector<const ChdMetadata*>& binary) {
    std::vector<TrackEntry> entries;
    bool gd_rom = false, little_endian_audio = false;
    std::string payload;
    if (!text_entries.empty()) {
      // The text entries cannot give more than 99 tracks.
      if (text_entries.size() > 99) return Refuse("its metadata gives more than 99 tracks");
      for (size_t n = 0; n < text_entries.size(); ++n) {
        const ChdMetadata& entry = *text_entries[n];
        ReadResult result = ReadPayload(entry, &payload);
        if (result != ReadResult::kRead) return result;
        TrackEntry track;
        if ((result = ParseText(payload, n, &track)) != ReadResult::kRead) return result;
        // One GD-ROM entry makes the whole image a GD-ROM.
        gd_rom = gd_rom || entry.tag == kChgd || entry.tag == kChgt;
        // The legacy GD-ROM entries come with little-endian audio.
        little_endian_audio = little_endian_audio || entry.tag == kChgt;
        entries.push_back(track);
      }
    } else {
      const ReadResult result = ReadPayload(*binary[0], &payload);
      if (result != ReadResult::kRead) return result;
      // ParseBinary has already written the reason into problem_.
      if (ParseBinary(payload, &entries) != ReadResult::kRead) return ReadResult::kRefused;
    }
    layout_.content = gd_rom ? ChdContent::kGdRom : ChdContent::kCd;
    // A CD image's frames are 2448 bytes, sector and subcode, and its hunks must hold whole
    // frames.
    if (header_.unit_bytes != kChdFrameSize || header_.hunk_bytes % kChdFrameSize != 0) {
      return Refuse("it holds CD tracks, but its sectors are " + DecimalText(header_.unit_bytes) +
                    " bytes and its hunks " + DecimalText(header_.hunk_bytes) +
                    ", not CD frames of 2448 bytes");
    }
    return PlaceTracks(entries, gd_rom, little_endian_audio);
  }

  // Each track's frames follow those of the track before, padded to a
  // multiple of 4; its disc address follows from the tracks before it,
  // their PAD frames and gaps, and its own pregap.
  ReadResult PlaceTracks(const std::vector<TrackEntry>& entries, bool gd_rom,
                         bool little_endian_audio) {
    // `frame` counts stored frames from the start of the data, and `next_address` is the disc
    // address that the next track's pregap starts at. For example, track 1 with FRAMES:301 gets
    // 301 sectors at offset 0, and `frame` then becomes 304. Track 2 with PREGAP:150 PGTYPE:VAUDIO
    // FRAMES:1000 gets 850 sectors at offset (304 + 150) * 2448, and its address is track 1's
    // end() plus that track's pad and postgap, plus 150.
    Disc& disc = layout_.disc;
    uint64_t frame = 0;
    int64_t next_address = 0;
    for (size_t n = 0; n < entries.size(); ++n) {
      const TrackEntry& entry = entries[n];
      if (entry.number != static_cast<int>(n + 1)) {
        return Refuse("its metadata gives track " +
                      DecimalText(static_cast<uint64_t>(entry.number)) + " where track " +
                      DecimalText(n + 1) + " belongs");
      }
      const uint64_t stored_pregap = entry.pregap_stored ? entry.pregap : 0;
      // Refuses a track with no sectors of its own. The first test also keeps frames - pad from
      // wrapping.
      if (entry.frames <= entry.pad || entry.frames - entry.pad <= stored_pregap) {
        return Refuse("its metadata gives " + TrackName(entry.number) + " no sectors");
      }
      DiscTrack track;
      track.number = entry.number;
      track.mode = entry.type->mode;
      track.file = 0;
      track.pregap = stored_pregap;
      track.sectors = entry.frames - entry.pad - stored_pregap;
      track.offset = (frame + stored_pregap) * kChdFrameSize;
      // Audio is swapped unless a CHGT entry marked the image's audio as little-endian.
      track.swap_samples = track.audio() && !little_endian_audio;
      track.subchannel_empty = !entry.subcode;
      if (n != 0) {
        // The pregap moves the address whether it is stored or not; track 1 keeps DiscTrack's
        // default address.
        next_address += static_cast<int64_t>(entry.pregap);
        track.address = next_address;
      }
      track.session = gd_rom && track.address >= kHighDensityArea ? 2 : 1;
      next_address = track.end() + static_cast<int64_t>(entry.pad + entry.postgap);
      // Each track's frames are rounded up to a multiple of 4; 301 becomes 304.
      frame += (entry.frames + 3) / 4 * 4;
      // Checked after every track, so the tracks' frames never pass the image's logical size.
      if (frame > header_.logical_bytes / kChdFrameSize) {
        return Refuse("its tracks take more than the " + DecimalText(header_.logical_bytes) +
                      " bytes of its data");
      }
      if (track.mode == TrackMode::kChdMode2Form2) {
        disc.warnings.push_back(TrackName(track.number) +
                                " holds Mode 2 Form 2 sectors without their subheaders: an ISO "
                                "image keeps the first 2048 of each one's 2324 bytes");
      }
      disc.tracks.push_back(track);
    }
    // The check in the loop keeps `frame` at or below the frame count, so this cannot wrap.
    const uint64_t rest = header_.logical_bytes / kChdFrameSize - frame;
    if (rest != 0) {
      disc.warnings.push_back("its data goes on for " + DecimalText(rest) +
                              " frames past its last track; they are left out");
    }
    return ReadResult::kRead;
  }

  ReadResult ReadCompressedMap() {
    if (header_.map_offset > file_size_ || file_size_ - header_.map_offset < kMapHeaderSize) {
      return Refuse("its map lies past the end of the file: it is cut short");
    }
    unsigned char head[kMapHeaderSize];
    ReadResult result = ReadHeld(file_, header_.map_offset, head, sizeof head, &problem_);
    if (result != ReadResult::kRead) return result;
    const uint64_t length = BigEndian(head, 4);
    const uint64_t data_start = BigEndian(head + 4, 6);
    const auto map_crc = static_cast<uint16_t>(BigEndian(head + 10, 2));
    // The byte after the three widths is not read.
    const int length_bits = head[12], self_bits = head[13], parent_bits = head[14];
    // The check above makes this subtraction safe.
    if (length > file_size_ - header_.map_offset - kMapHeaderSize) {
      return Refuse("its map runs past the end of the file: it is cut short");
    }
    if (length_bits > 24 || self_bits > 32 || parent_bits > 32) {
      return Refuse("its map is damaged: its fields are too wide");
    }
    const uint64_t count = header_.hunk_count();
    // A code takes a bit at least, and a run of the most hunks three codes;
    // a hunk takes at most 8 bits of code and 40 of fields, the tree less
    // than 200 bits. A map far from that is refused before it is read.
    if (count / 91 > length * 8 + 3) return Refuse("its map is too short for its hunks");
    if (length > count * 8 + 4096) return Refuse("its map is far longer than its hunks need");
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    result =
        ReadHeld(file_, header_.map_offset + kMapHeaderSize, bytes.data(), bytes.size(), &problem_);
    if (result != ReadResult::kRead) return result;
    BitReader bits(bytes.data(), bytes.size());
    HuffmanDecoder types;
    // Reads the tree of the 16 symbols; the 8 matches the limit of 8 bits for a code that the
    // comment above assumes.
    if (!ReadRunLengthTree(bits, kMapTypes, 8, &types)) {
      return Refuse("its map is damaged: its tree of hunk types is no tree");
    }
    // Every hunk's type first, then every hunk's fields.
    std::vector<uint8_t> kinds(static_cast<size_t>(count));
    // Starting at type 0 means a run at the very start repeats codec slot 0.
    int last = kCompressed0;
    uint64_t repeats = 0;
    for (uint8_t& kind : kinds) {
      if (repeats > 0) {
        kind = static_cast<uint8_t>(last);
        --repeats;
        continue;
      }
      const int type = types.Decode(bits);
      // The run's digits come from the same tree. kRunSmall gives high + 2 further hunks, so 3 to
      // 18 in all with this one; kRunLarge gives 18 + 16 * high + low further hunks, so high 1 and
      // low 2 repeat 36 times, 37 hunks in all.
      if (type == kRunSmall || type == kRunLarge) {
        const int high = types.Decode(bits);
        const int low = type == kRunLarge ? types.Decode(bits) : 0;
        if (high < 0 || low < 0) return Refuse("its map is damaged: it holds no code");
        repeats = type == kRunSmall
                      ? static_cast<uint64_t>(high) + 2
                      : 18 + 16 * static_cast<uint64_t>(high) + static_cast<uint64_t>(low);
      } else if (type < 0 || type > kParentNext) {
        return Refuse("its map is damaged: it gives a hunk no type");
      } else {
        last = type;
      }
      // A run's first hunk also takes the last type. Because `last` never becomes a run type,
      // every kind stored here lies in 0 to 13 and is not 7 or 8.
      kind = static_cast<uint8_t>(last);
      // Checked for each hunk, so a cut-short stream stops before the remaining codes are read.
      if (bits.overran()) return Refuse("its map is cut short");
    }
    layout_.hunks.resize(kinds.size());
    // Parent references count in units. For example, with 8 units per hunk, kParentHere at hunk 3
    // gives offset 24.
    const uint64_t units_per_hunk = header_.hunk_bytes / header_.unit_bytes;
    // Hunks held in the file lie one after the other in map order, starting at data_start; self
    // offsets are hunk indices.
    uint64_t next_stored = data_start, last_self = 0, last_parent = 0;
    uint16_t crc = 0xFFFF;
    for (uint64_t index = 0; index < count; ++index) {
      ChdHunk& hunk = layout_.hunks[static_cast<size_t>(index)];
      int type = kinds[static_cast<size_t>(index)];
      switch (type) {
        case kUncompressed:
        case kCompressed0:
        case kCompressed0 + 1:
        case kCompressed0 + 2:
        case kCompressed0 + 3:
          // Uncompressed hunks take a whole hunk; compressed ones take their length from a field
          // of length_bits bits. Both carry a CRC16 of the decoded hunk.
          hunk.length = type == kUncompressed ? header_.hunk_bytes : bits.Read(length_bits);
          hunk.crc = static_cast<uint16_t>(bits.Read(16));
          hunk.offset = next_stored;
          hunk.checked = true;
          next_stored += hunk.length;
          break;
        case kSelfType:
          hunk.offset = last_self = bits.Read(self_bits);
          break;
        case kParentType:
          hunk.offset = last_parent = bits.Read(parent_bits);
          break;
        case kSelfSame:
        case kSelfNext:
          // kSelfNext advances the remembered self reference by one hunk, and both types are then
          // recorded as plain self references.
          hunk.offset = last_self += type == kSelfNext ? 1 : 0;
          type = kSelfType;
          break;
        // Only types 11 to 13 reach this case: here is the hunk's own unit, same repeats the last
        // parent unit, next is one hunk of units after it. The hunk is then recorded as a plain
        // parent reference.
        default:
          last_parent = type == kParentHere   ? index * units_per_hunk
                        : type == kParentNext ? last_parent + units_per_hunk
                                              : last_parent;
          hunk.offset = last_parent;
          type = kParentType;
          break;
      }
      // After the collapsing above, the type is 0 to 6, the values that the enum comment says
      // ChdHunkKind shares.
      hunk.kind = static_cast<ChdHunkKind>(type);
      // Its record for the map's CRC: type, length, offset and CRC.
      unsigned char record[12];
      record[0] = static_cast<unsigned char>(type);
      for (int i = 0; i < 3; ++i)
        record[1 + i] = static_cast<unsigned char>(hunk.length >> (16 - 8 * i));
      for (int i = 0; i < 6; ++i)
        record[4 + i] = static_cast<unsigned char>(hunk.offset >> (40 - 8 * i));
      record[10] = static_cast<unsigned char>(hunk.crc >> 8);
      record[11] = static_cast<unsigned char>(hunk.crc);
      crc = Crc16(record, sizeof record, crc);
    }
    // This catches an overrun in the fields read after the types.
    if (bits.overran()) return Refuse("its map is cut short");
    if (crc != map_crc) return Refuse("its map does not match its CRC: it is damaged");
    return CheckHunks();
  }

  // Each hunk has a 4-byte big-endian entry: a nonzero entry is the hunk's place in the file
  // counted in hunks. A zero entry means the parent's hunk at the same place when there is a
  // parent; otherwise the hunk keeps ChdHunk's default kind.
  ReadResult ReadUncompressedMap() {
    const uint64_t count = header_.hunk_count();
    // Dividing rather than multiplying count by 4 keeps the check from overflowing.
    if (header_.map_offset > file_size_ || (file_size_ - header_.map_offset) / 4 < count) {
      return Refuse("its map runs past the end of the file: it is cut short");
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(count * 4));
    const ReadResult result =
        ReadHeld(file_, header_.map_offset, bytes.data(), bytes.size(), &problem_);
    if (result != ReadResult::kRead) return result;
    layout_.hunks.resize(static_cast<size_t>(count));
    const uint64_t units_per_hunk = header_.hunk_bytes / header_.unit_bytes;
    for (uint64_t index = 0; index < count; ++index) {
      ChdHunk& hunk = layout_.hunks[static_cast<size_t>(index)];
      const uint64_t entry = BigEndian(&bytes[static_cast<size_t>(index * 4)], 4);
      if (entry != 0) {
        hunk.kind = ChdHunkKind::kStored;
        // For example, entry 5 with 4096-byte hunks gives offset 20480.
        hunk.offset = entry * header_.hunk_bytes;
        hunk.length = header_.hunk_bytes;
      } else if (header_.has_parent()) {
        // The same hunk of the parent.
        hunk.kind = ChdHunkKind::kParent;
        hunk.offset = index * units_per_hunk;
      }
    }
    return CheckHunks();
  }

  // Stored hunks lie in the file and use a codec that the header names;
  // self references name an earlier hunk, and are pointed at the stored one
  // that it copies itself.
  ReadResult CheckHunks() {
    for (size_t index = 0; index < layout_.hunks.size(); ++index) {
      ChdHunk& hunk = layout_.hunks[index];
      const std::string name = "hunk " + DecimalText(index);
      switch (hunk.kind) {
        case ChdHunkKind::kCodec0:
        case ChdHunkKind::kCodec1:
        case ChdHunkKind::kCodec2:
        case ChdHunkKind::kCodec3: {
          // The kind's number 0 to 3 picks the header's codec slot; slot 0 is hunk.kind kCodec0.
          const uint32_t codec = header_.compressors[static_cast<int>(hunk.kind)];
          if (codec == 0) {
            return Refuse(name + " is compressed with a codec that its header does not name");
          }
          if (!IsKnownChdCodec(codec)) {
            return Refuse("it is compressed with " + ChdTagText(codec) +
                          ", which Morvenko cannot decode");
          }
          // Compressed hunks also go through the file-bounds check below.
          [[fallthrough]];
        }
        case ChdHunkKind::kStored:
          // The offset is compared first, so the subtraction cannot wrap.
          if (hunk.offset > file_size_ || hunk.length > file_size_ - hunk.offset) {
            return Refuse(name + " lies past the end of the file: it is cut short");
          }
          break;
        case ChdHunkKind::kSelf:
          // A self reference must name an earlier hunk; this also rules out a hunk copying itself.
          if (hunk.offset >= index) {
            return Refuse("its map is damaged: " + name + " copies hunk " +
                          DecimalText(hunk.offset) + ", which does not come before it");
          }
          // Hunks are checked in index order, so an earlier self reference already points at its
          // final target. One step is enough: if hunk 2 copies 1 and 1 copies 0, hunk 1 already
          // names 0 when hunk 2 is reached.
          if (layout_.hunks[static_cast<size_t>(hunk.offset)].kind == ChdHunkKind::kSelf) {
            hunk.offset = layout_.hunks[static_cast<size_t>(hunk.offset)].offset;
          }
          break;
        case ChdHunkKind::kParent:
          // A parent reference needs a parent hash in the header.
          if (!header_.has_parent()) {
            return Refuse("its map takes " + name + " from a parent, but it names none");
          }
          break;
        case ChdHunkKind::kZeros:
          break;
      }
    }
    return ReadResult::kRead;
  }

  ByteSource& file_;
  uint64_t file_size_;
  ChdLayout& layout_;
  ChdHeader& header_;
  std::string& problem_;
};

}  // namespace

// With fewer bytes than the magic, only those bytes are compared, so any prefix of the magic
// matches; ReadChdHeader checks the byte count first.
bool IsChdMagic(const void* first_bytes, size_t count) {
  return std::memcmp(first_bytes, kMagic, std::min(count, kChdMagicSize)) == 0;
}

// Two lowercase hex digits per byte, high nibble first; 0x3c gives "3c".
std::string Sha1Text(const ChdSha1& sha1) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : sha1) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Any nonzero byte in the parent hash counts as naming a parent.
bool ChdHeader::has_parent() const {
  return std::any_of(parent_sha1.begin(), parent_sha1.end(),
                     [](unsigned char b) { return b != 0; });
}

bool ChdHeader::has_sha1() const {
  return std::any_of(sha1.begin(), sha1.end(), [](unsigned char b) { return b != 0; });
}

// True when any hunk, after CheckHunks, takes its data from a parent.
bool ChdLayout::NeedsParent() const {
  return std::any_of(hunks.begin(), hunks.end(),
                     [](const ChdHunk& hunk) { return hunk.kind == ChdHunkKind::kParent; });
}

// The checks run in an order that gives the most telling message: magic, then version, then header
// length, and only then the fields. Fields are big-endian: four codec tags from byte 16, logical
// size at 32, map offset at 40, metadata offset at 48, hunk and unit sizes at 56 and 60, and three
// hashes at 64, 84 and 104.
ReadResult ReadChdHeader(ByteSource& file, uint64_t file_size, ChdHeader* header,
                         std::string* problem) {
  *header = ChdHeader{};
  unsigned char bytes[kChdHeaderSize] = {};
  size_t delivered = 0;
  // Files shorter than the header are read whole; the buffer starts zeroed, so the bytes beyond
  // them are 0.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(file_size, sizeof bytes));
  if (!file.ReadAt(0, bytes, wanted, &delivered)) return ReadResult::kReadFailed;
  auto refuse = [&](const std::string& text) {
    *problem = text;
    return ReadResult::kRefused;
  };
  if (delivered < kChdMagicSize || !IsChdMagic(bytes, kChdMagicSize)) {
    return refuse("it does not start with the CHD magic: it is no CHD image");
  }
  if (delivered < 16) return refuse("it is cut short inside its header");
  const uint64_t version = BigEndian(bytes + 12, 4);
  if (version != kVersion) {
    return refuse("it is a CHD image of version " + DecimalText(version) +
                  ", which Morvenko cannot read; chdman copy makes a version 5 image of it");
  }
  const uint64_t length = BigEndian(bytes + 8, 4);
  if (length != kChdHeaderSize) {
    return refuse("its header is " + DecimalText(length) + " bytes long, not 124 as version 5's");
  }
  if (delivered < kChdHeaderSize) return refuse("it is cut short inside its header");
  for (int i = 0; i < 4; ++i) {
    header->compressors[i] = static_cast<uint32_t>(BigEndian(bytes + 16 + 4 * i, 4));
  }
  header->logical_bytes = BigEndian(bytes + 32, 8);
  header->map_offset = BigEndian(bytes + 40, 8);
  header->meta_offset = BigEndian(bytes + 48, 8);
  header->hunk_bytes = static_cast<uint32_t>(BigEndian(bytes + 56, 4));
  header->unit_bytes = static_cast<uint32_t>(BigEndian(bytes + 60, 4));
  std::memcpy(header->raw_sha1.data(), bytes + 64, 20);
  std::memcpy(header->sha1.data(), bytes + 84, 20);
  std::memcpy(header->parent_sha1.data(), bytes + 104, 20);
  const uint32_t hunk_bytes = header->hunk_bytes, unit_bytes = header->unit_bytes;
  // Later divisions by unit_bytes, and the count of units per hunk, rely on this check.
  if (hunk_bytes == 0 || unit_bytes == 0 || hunk_bytes % unit_bytes != 0) {
    return refuse("its hunks of " + DecimalText(hunk_bytes) +
                  " bytes are no whole number of its sectors of " + DecimalText(unit_bytes));
  }
  if (hunk_bytes > kMostHunkBytes) {
    return refuse("its hunks are " + DecimalText(hunk_bytes) + " bytes long, more than the " +
                  DecimalText(kMostHunkBytes) + " that Morvenko reads");
  }
  if (header->logical_bytes == 0) return refuse("it holds no data");
  if (header->hunk_count() > kMostChdHunks) {
    return refuse("it holds " + DecimalText(header->hunk_count()) + " hunks, more than the " +
                  DecimalText(kMostChdHunks) + " that Morvenko reads");
  }
  return ReadResult::kRead;
}

// The layout is reset both before and after a failed read, so callers see either a whole layout or
// an empty one.
ReadResult ReadChd(ByteSource& file, uint64_t file_size, ChdLayout* layout, std::string* problem) {
  *layout = ChdLayout{};
  const ReadResult result = Reader(file, file_size, layout, problem).Read();
  if (result != ReadResult::kRead) *layout = ChdLayout{};
  return result;
}

ReadResult ChdDisc(const ChdLayout& layout, const DiscFile& decoded, Disc* disc,
                   std::string* problem) {
  *disc = Disc{};
  // Images with metadata already have their Disc, built by PlaceTracks or DvdTrack.
  if (layout.content != ChdContent::kNoMetadata) {
    *disc = layout.disc;
    return ReadResult::kRead;
  }
  // A DVD's file system names itself at sector 16: "CD001" for ISO 9660,
  // "BEA01" (then "NSR02" or "NSR03") for UDF.
  constexpr uint64_t kDescriptor = 16 * kUserDataSize;
  unsigned char identifier[6] = {};
  size_t delivered = 0;
  // The descriptor is read only when the decoded data reaches it. A smaller image leaves
  // `delivered` at 0 and is refused below, not treated as a failed read.
  if (decoded.size >= kDescriptor + sizeof identifier &&
      !decoded.bytes->ReadAt(kDescriptor, identifier, sizeof identifier, &delivered)) {
    return ReadResult::kReadFailed;
  }
  static const char* const kIdentifiers[] = {"CD001", "BEA01", "NSR02", "NSR03"};
  // The identifier's first byte, the descriptor type, is skipped; the next five must name a known
  // file system.
  const bool known =
      delivered == sizeof identifier &&
      std::any_of(std::begin(kIdentifiers), std::end(kIdentifiers),
                  [&](const char* name) { return std::memcmp(identifier + 1, name, 5) == 0; });
  if (!known) {
    *problem = "it holds no CD, GD-ROM or DVD metadata, and no ISO 9660 or UDF file system";
    return ReadResult::kRefused;
  }
  DiscTrack track;
  track.number = 1;
  track.mode = TrackMode::kMode1_2048;
  // One track of whole 2048-byte sectors, with a partial last sector dropped with a warning, as
  // DvdTrack does.
  track.sectors = layout.header.logical_bytes / kUserDataSize;
  disc->tracks.push_back(track);
  const uint64_t rest = layout.header.logical_bytes % kUserDataSize;
  if (rest != 0) {
    disc->warnings.push_back("its data ends in a part of a sector; its last " + DecimalText(rest) +
                             " bytes are left out");
  }
  return ReadResult::kRead;
}

// `scratch` holds the compressed bytes and is reused from call to call; `out` must hold
// hunk_bytes. Self and parent hunks name another hunk and are refused here, so the caller must
// resolve them first.
ReadResult ReadStoredHunk(const ChdLayout& layout, ByteSource& file, uint64_t index,
                          ChdHunkDecoder& decoder, std::vector<unsigned char>* scratch,
                          unsigned char* out, std::string* problem) {
  const ChdHunk& hunk = layout.hunks[static_cast<size_t>(index)];
  const uint32_t hunk_bytes = layout.header.hunk_bytes;
  ReadResult result = ReadResult::kRead;
  switch (hunk.kind) {
    case ChdHunkKind::kZeros:
      std::memset(out, 0, hunk_bytes);
      return ReadResult::kRead;
    case ChdHunkKind::kStored:
      // Stored hunks are a whole hunk long, so hunk_bytes is read rather than hunk.length.
      result = ReadHeld(file, hunk.offset, out, hunk_bytes, problem);
      break;
    case ChdHunkKind::kSelf:
    case ChdHunkKind::kParent:
      *problem = ChdHunkName(layout, index) + " is not stored in the image";
      return ReadResult::kRefused;
    default: {
      scratch->resize(hunk.length);
      result = ReadHeld(file, hunk.offset, scratch->data(), hunk.length, problem);
      if (result != ReadResult::kRead) return result;
      std::string reason;
      if (!decoder.Decode(layout.header.compressors[static_cast<int>(hunk.kind)], scratch->data(),
                          hunk.length, out, hunk_bytes, &reason)) {
        *problem = ChdHunkName(layout, index) + " is damaged: " + reason;
        return ReadResult::kRefused;
      }
      break;
    }
  }
  // Only hunks given a CRC by a compressed map are checked, and only after a successful read.
  if (result == ReadResult::kRead && hunk.checked && Crc16(out, hunk_bytes) != hunk.crc) {
    *problem = ChdHunkName(layout, index) + " is damaged: it does not match its CRC";
    return ReadResult::kRefused;
  }
  return result;
}

// Clips the last hunk at the image's logical size. For CD images it lists each track's frames in
// the hunk by disc address; otherwise it gives the hunk's sectors of the image.
std::string ChdHunkName(const ChdLayout& layout, uint64_t index) {
  const ChdHeader& header = layout.header;
  const uint64_t first = index * header.hunk_bytes;
  const uint64_t end = std::min(first + header.hunk_bytes, header.logical_bytes);
  const std::string name = "hunk " + DecimalText(index) + " (";
  auto sectors = [](int64_t from, int64_t to) {
    return from == to ? "sector " + SignedDecimalText(from)
                      : "sectors " + SignedDecimalText(from) + " to " + SignedDecimalText(to);
  };
  std::string parts;
  if (layout.content == ChdContent::kCd || layout.content == ChdContent::kGdRom) {
    // The frames it holds of each track, by their disc addresses.
    const uint64_t first_frame = first / kChdFrameSize;
    const uint64_t end_frame = (end + kChdFrameSize - 1) / kChdFrameSize;
    for (const DiscTrack& track : layout.disc.tracks) {
      const uint64_t index1 = track.offset / kChdFrameSize;
      // Starting at index1 - pregap counts a stored pregap as part of the track, so its frames get
      // addresses just before the track's own address.
      const uint64_t from = std::max(first_frame, index1 - track.pregap);
      const uint64_t to = std::min(end_frame, index1 + track.sectors);
      if (from >= to) continue;
      // For example, with 8 frames per hunk, hunk 1 covers frames 8 to 15; a track at offset 0,
      // address 0, with 301 sectors shows them as sectors 8 to 15.
      const auto at = [&](uint64_t frame) {
        return track.address + static_cast<int64_t>(frame) - static_cast<int64_t>(index1);
      };
      parts += (parts.empty() ? "" : "; ") + TrackName(track.number) + ", " +
               sectors(at(from), at(to - 1));
    }
  }
  // When no track covers the hunk, or the image is no CD, it falls back to unit numbers: with
  // 4096-byte hunks of 2048-byte units, hunk 2 is sectors 4 to 5.
  if (parts.empty()) {
    parts = sectors(static_cast<int64_t>(first / header.unit_bytes),
                    static_cast<int64_t>((end - 1) / header.unit_bytes)) +
            " of the image";
  }
  return name + parts + ")";
}
