/*
 * Reads the chunk chain at the end of an NRG image and turns it into a disc's tracks.
 * ReadNrgLayout finds the chain through the footer's offset and reads it whole into memory.
 * ChainReader then walks the chunks, gathers the DAO or track-at-once table with the CUE and SINF
 * chunks, and cross-checks them. DecideMode gives each track a mode, reading its first sector
 * where the sectors are raw. NrgDisc places the tracks on the disc, or falls back to one 2048-byte
 * data track when the table is damaged or absent. Damage is recorded in the layout's `table` and
 * `problem`; a false return means only that the image could not be read.
 */
#include "disc/nrg_image.h"

#include <array>
#include <cstring>

#include "common/text.h"
#include "disc/byte_order.h"

namespace {

// A chain is a few kilobytes; far more than any disc's table needs.
const uint64_t kLongestChain = 16 * 1048576;
// Read stops with a damage note after this many chunks, even if END! has not yet been found.
const int kMostChunks = 4096;
// Caps the DAO and ETN entry counts and track numbers; index1_ holds kMostTracks + 1 slots, so any
// track number from 0 to 99 indexes it.
const int kMostTracks = 99;
// The CUE entries' track byte for a lead-out; ReadCue keeps it as it is, since 0xAA is no BCD
// digit pair and FromBcd would reject it.
const int kLeadOut = 0xAA;

// Only a chain whose first chunk has one of these ids is taken; any other id at the footer's
// offset leaves the layout as it was reset.
const char* const kKnownIds[] = {"CUES", "CUEX", "DAOI", "DAOX", "ETNF", "ETN2", "SINF",
                                 "MTYP", "CDTX", "DINF", "TOCT", "RELO", "END!"};

bool HasTag(const unsigned char* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

bool IsKnownId(const std::string& id) {
  for (const char* known : kKnownIds) {
    if (id == known) return true;
  }
  return false;
}

// A chunk's payload, read with every offset checked by the caller.
class Payload {
 public:
  // Holds a reference, so the string must outlive the Payload; in Read the payload string lives
  // across the Dispatch call that uses it.
  explicit Payload(const std::string& bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  uint64_t Number(size_t at, size_t count) const { return BigEndian(Bytes() + at, count); }
  unsigned char Byte(size_t at) const { return Bytes()[at]; }

 private:
  const unsigned char* Bytes() const {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }
  const std::string& bytes_;
};

enum class Kind { kUnknown, kData, kAudio };

// A track of a DAO or ETN table, before it is checked.
struct Entry {
  // `pregap`, `start` and `end` are byte offsets in the image file, checked against the chain's
  // start; ETN entries have no index 0, so their `pregap` equals `start`.
  int session;
  int number;
  uint64_t sector_size;
  uint64_t pregap;  // index 0
  uint64_t start;   // index 1
  uint64_t end;
  bool address_known = false;  // track-at-once tables give it here
  int64_t address = 0;
};

// What the CUE entries say of a track's index 1.
struct CueIndex {
  bool known = false;
  bool data = false;
  int64_t address = 0;  // LBA
};

// Takes the chain from its first chunk to the footer's start; `chain_start` is its offset in the
// file and bounds where track data may lie.
class ChainReader {
 public:
  ChainReader(const std::string& chain, uint64_t chain_start, NrgLayout* layout)
      : chain_(chain), chain_start_(chain_start), layout_(layout) {}

  // Walks the chunks by their lengths and dispatches them by id; then
  // checks the table that they give. False leaves `layout_` damaged.
  bool Read() {
    size_t at = 0;
    for (int chunks = 1;; ++chunks) {
      if (chunks > kMostChunks) return Damaged("it has more than 4096 chunks");
      // Checked before the id and length are read, so a chain that ends without END! cannot make
      // the reader run past its bytes.
      if (chain_.size() - at < 8) return Damaged("its chunk chain has no END! chunk");
      const std::string id = chain_.substr(at, 4);
      const uint64_t length = BigEndian(Bytes() + at + 4, 4);
      // Compared by subtraction so a huge length cannot overflow. Example: in a 20-byte chain, a
      // chunk at 0 with length 4 moves `at` to 12, and the next chunk fits only if it is 8 bytes
      // or longer.
      if (length > chain_.size() - at - 8) {
        return Damaged("its " + Shown(id) + " chunk runs past the end of the chain");
      }
      const std::string payload = chain_.substr(at + 8, static_cast<size_t>(length));
      at += 8 + static_cast<size_t>(length);
      if (id == "END!") break;
      if (!Dispatch(id, Payload(payload))) return false;
    }
    // The chain runs to the footer, so END! must be its last chunk.
    if (at != chain_.size()) return Damaged("bytes lie between its END! chunk and its footer");
    // A track-at-once table counts only where there is no DAO table.
    if (entries_.empty()) entries_ = etn_entries_;
    // CheckEntries runs first: it proves the track numbers lie from 1 to 99 and that end > start,
    // which CheckAgainstCue relies on when it indexes index1_ and divides.
    return CheckEntries() && CheckSessionSizes() && CheckAgainstCue();
  }

  const std::vector<Entry>& entries() const { return entries_; }

  // Whether the CUE entries say that a track holds data or audio.
  // The disc address of a track's index 1 by the CUE entries, if they give it.
  bool Address(int number, int64_t* address) const {
    // Called only after Read succeeded, so `number` has passed CheckEntries and lies from 1 to 99.
    const CueIndex& index = index1_[static_cast<size_t>(number)];
    *address = index.address;
    return index.known;
  }

  Kind KindOf(int number) const {
    const CueIndex& index = index1_[static_cast<size_t>(number)];
    if (!index.known) return Kind::kUnknown;
    return index.data ? Kind::kData : Kind::kAudio;
  }

  // Public so that ReadNrgLayout can record a mode disagreement in the same layout; it returns
  // false so that callers can return its result.
  bool Damaged(const std::string& problem) {
    layout_->table = NrgLayout::kDamaged;
    layout_->problem = problem;
    return false;
  }

 private:
  const unsigned char* Bytes() const {
    return reinterpret_cast<const unsigned char*>(chain_.data());
  }

  // The other known ids (MTYP, CDTX, DINF and so on) are skipped; SINF's first 4 bytes give a
  // session's track count.
  bool Dispatch(const std::string& id, const Payload& payload) {
    if (id == "CUES" || id == "CUEX") return ReadCue(payload, id == "CUEX");
    if (id == "DAOI" || id == "DAOX") return ReadDao(payload, id == "DAOX");
    if (id == "ETNF" || id == "ETN2") return ReadEtn(payload, id == "ETN2");
    if (id == "SINF") {
      if (payload.size() < 4) return Damaged("its SINF chunk is too short");
      session_sizes_.push_back(payload.Number(0, 4));
    }
    return true;
  }

  // Each 8-byte entry holds a control byte (bit 0x40 marks data), a BCD track, a BCD index, and an
  // address in bytes 4 to 7. Example: the time 00 00 02 00 gives (0 × 60 + 2) × 75 + 0 − 150 = LBA
  // 0.
  bool ReadCue(const Payload& payload, bool extended) {
    if (payload.size() % 8 != 0) return Damaged("its CUE chunk holds a part of an entry");
    for (size_t at = 0; at < payload.size(); at += 8) {
      const int track = payload.Byte(at + 1) == kLeadOut ? kLeadOut : FromBcd(payload.Byte(at + 1));
      const int index = FromBcd(payload.Byte(at + 2));
      int64_t address;
      if (extended) {
        address = static_cast<int32_t>(static_cast<uint32_t>(payload.Number(at + 4, 4)));
      } else {
        // 00 MM SS FF in BCD: an absolute time, 150 frames before LBA 0.
        int minutes = FromBcd(payload.Byte(at + 5)), seconds = FromBcd(payload.Byte(at + 6));
        int frames = FromBcd(payload.Byte(at + 7));
        if (minutes < 0 || seconds < 0 || seconds > 59 || frames < 0 || frames > 74) {
          return Damaged("its CUE chunk holds a time that is no time");
        }
        address = (int64_t{minutes} * 60 + seconds) * 75 + frames - 150;
      }
      // Only index 1 entries are kept; a later entry for the same track replaces an earlier one,
      // and every lead-out is kept in order.
      if (track < 0 || index < 0) {
        return Damaged("its CUE chunk holds a track or index that is no number");
      }
      if (track == kLeadOut) {
        lead_outs_.push_back(address);
      } else if (index == 1) {
        index1_[static_cast<size_t>(track)] = {true, (payload.Byte(at) & 0x40) != 0, address};
      }
    }
    ++cue_chunks_;
    return true;
  }

  // A 22-byte header with the first and last track at bytes 20 and 21, then one entry per track: a
  // 2-byte sector size at 12, then the pregap, start and end at 18, each 4 bytes wide (8 in DAOX).
  bool ReadDao(const Payload& payload, bool extended) {
    const size_t header = 22, entry_size = extended ? 42 : 30, width = extended ? 8 : 4;
    if (payload.size() < header || (payload.size() - header) % entry_size != 0) {
      return Damaged("its DAO chunk holds a part of an entry");
    }
    const int count = static_cast<int>((payload.size() - header) / entry_size);
    if (count == 0 || count > kMostTracks) {
      return Damaged("its DAO chunk lists no track or too many");
    }
    // The first and last track numbers, in binary or in BCD: which one is
    // not known, so whichever agrees with the number of entries is taken.
    int first = payload.Byte(20), last = payload.Byte(21);
    // Example: three entries with bytes 0x09 and 0x11 read as 9 and 17 in binary, which spans 9
    // tracks; read as BCD they are 9 and 11, which spans 3, so tracks 9 to 11 are taken.
    if (last - first + 1 != count) {
      first = FromBcd(static_cast<unsigned char>(first));
      last = FromBcd(static_cast<unsigned char>(last));
      if (first < 0 || last < 0 || last - first + 1 != count) {
        return Damaged("its DAO chunk's track numbers disagree with its entries");
      }
    }
    // Each DAO chunk is one session, numbered from 1 in the order of the chain.
    ++sessions_;
    for (int i = 0; i < count; ++i) {
      const size_t at = header + static_cast<size_t>(i) * entry_size;
      entries_.push_back(Entry{
          sessions_, first + i, payload.Number(at + 12, 2), payload.Number(at + 18, width),
          payload.Number(at + 18 + width, width), payload.Number(at + 18 + 2 * width, width)});
    }
    // Kept for CheckSessionSizes to compare with the SINF counts.
    session_counts_.push_back(static_cast<uint64_t>(count));
    return true;
  }

  // Entries of 20 or 32 bytes: the offset and length, then a 4-byte mode and a signed 4-byte disc
  // address. All are put in session 1 and numbered from 1 in order, across every ETN chunk.
  bool ReadEtn(const Payload& payload, bool extended) {
    const size_t entry_size = extended ? 32 : 20, width = extended ? 8 : 4;
    if (payload.size() % entry_size != 0) return Damaged("its ETN chunk holds a part of an entry");
    if (payload.size() / entry_size > kMostTracks) {
      return Damaged("its ETN chunk lists too many tracks");
    }
    for (size_t at = 0; at < payload.size(); at += entry_size) {
      const uint64_t offset = payload.Number(at, width);
      const uint64_t length = payload.Number(at + width, width);
      const int number = static_cast<int>(etn_entries_.size()) + 1;
      // The mode's code may stand in the lowest or the highest byte.
      uint64_t mode = payload.Number(at + 2 * width, 4);
      // Example: 0x03000000 exceeds 0xFF and has zero low 24 bits, so it becomes 3, which gives
      // 2336-byte sectors; only modes 0, 3 and 7 have a size.
      if (mode > 0xFF && (mode & 0xFFFFFF) == 0) mode >>= 24;
      const uint64_t sizes[8] = {2048, 0, 0, 2336, 0, 0, 0, 2352};
      if (mode > 7 || sizes[mode] == 0) {
        return Damaged("its track-at-once table gives " + TrackName(static_cast<uint64_t>(number)) +
                       " a mode that is not known");
      }
      const int64_t address =
          static_cast<int32_t>(static_cast<uint32_t>(payload.Number(at + 2 * width + 4, 4)));
      // previous_address_ persists across ETN chunks, so addresses must rise strictly over the
      // whole table.
      if (!etn_entries_.empty() && address <= previous_address_) {
        return Damaged("its track-at-once table's disc addresses do not go up");
      }
      previous_address_ = address;
      etn_entries_.push_back(
          Entry{1, number, sizes[mode], offset, offset, offset + length, true, address});
    }
    return true;
  }

  // Ranges inside [0, chain start), in the order of the file, without
  // overlap, of whole sectors.
  bool CheckEntries() {
    // Example: a track with pregap 1000, start 1000 + 150 × 2352 and end start + 10 × 2352, in
    // 2352-byte sectors, passes if it ends before the chain and begins at or after the end of the
    // track before it.
    uint64_t previous_end = 0;
    int previous_number = 0;
    for (const Entry& entry : entries_) {
      const std::string track = TrackName(static_cast<uint64_t>(entry.number));
      const uint64_t size = entry.sector_size;
      if (size != 2048 && size != 2336 && size != 2352 && size != 2448) {
        return Damaged(track + " has sectors of " + DecimalText(size) + " bytes");
      }
      // previous_number starts at 0, so numbers must start at 1 or higher and rise strictly across
      // sessions too.
      if (entry.number <= previous_number || entry.number > kMostTracks) {
        return Damaged("its track numbers do not go up from 1 to 99");
      }
      if (entry.pregap > entry.start || entry.start >= entry.end || entry.end > chain_start_) {
        return Damaged(track + " does not lie within the track data");
      }
      if (entry.pregap < previous_end) return Damaged(track + " overlaps the track before it");
      if ((entry.end - entry.start) % size != 0 || (entry.start - entry.pregap) % size != 0) {
        return Damaged(track + " is no whole number of sectors");
      }
      previous_end = entry.end;
      previous_number = entry.number;
    }
    return true;
  }

  // SINF gives each session's number of tracks, where it is there at all.
  bool CheckSessionSizes() {
    // Not compared when there is no SINF chunk or when the table is track-at-once.
    if (session_sizes_.empty() || sessions_ == 0) return true;
    if (session_sizes_ != session_counts_) {
      return Damaged("its SINF chunks disagree with its DAO chunks");
    }
    return true;
  }

  // Within a session, a track starts where the one before it ended, after
  // its own pregap; the session's lead-out follows its last track. Only
  // disc-at-once images are written so: track-at-once ones have run-out
  // sectors between their tracks.
  bool CheckAgainstCue() {
    // Example: track 1's index 1 at 0 with 1000 sectors, and track 2 with a 150-sector pregap and
    // index 1 at 1150: 0 + 1000 + 150 = 1150 agrees. A last track is compared with a lead-out only
    // when there are as many CUE chunks and lead-outs as sessions, so lead_outs_[session − 1] is
    // that session's lead-out.
    for (size_t i = 0; i < entries_.size() && sessions_ != 0; ++i) {
      const Entry& entry = entries_[i];
      const CueIndex& here = index1_[static_cast<size_t>(entry.number)];
      if (!here.known) continue;
      const uint64_t sectors = (entry.end - entry.start) / entry.sector_size;
      const bool last_in_session =
          i + 1 == entries_.size() || entries_[i + 1].session != entry.session;
      int64_t expected = -1;
      uint64_t gap = 0;
      if (!last_in_session) {
        const Entry& next = entries_[i + 1];
        const CueIndex& there = index1_[static_cast<size_t>(next.number)];
        if (there.known) {
          expected = there.address;
          gap = (next.start - next.pregap) / next.sector_size;
        }
      } else if (cue_chunks_ == sessions_ && lead_outs_.size() == static_cast<size_t>(sessions_)) {
        expected = lead_outs_[static_cast<size_t>(entry.session - 1)];
      }
      // An expected address below 0 is not compared.
      if (expected >= 0 && here.address + static_cast<int64_t>(sectors + gap) != expected) {
        return Damaged("its CUE and DAO chunks disagree on where " +
                       TrackName(static_cast<uint64_t>(entry.number)) + " ends");
      }
    }
    return true;
  }

  const std::string& chain_;
  const uint64_t chain_start_;
  NrgLayout* layout_;
  std::vector<Entry> entries_;
  std::vector<Entry> etn_entries_;
  int64_t previous_address_ = 0;
  int sessions_ = 0;  // DAO chunks
  std::vector<uint64_t> session_counts_;
  std::vector<uint64_t> session_sizes_;
  std::array<CueIndex, kMostTracks + 1> index1_;  // by track number
  std::vector<int64_t> lead_outs_;
  int cue_chunks_ = 0;
};

// kDisagrees makes ReadNrgLayout mark the table damaged and return true; kUnreadable makes it
// return false.
enum class Decision { kDecided, kDisagrees, kUnreadable };

// The track's mode, from its sector size, what the CUE entries say and,
// for raw sectors, what its first sector says.
Decision DecideMode(ByteSource& image, const Entry& entry, Kind kind, TrackMode* mode,
                    std::string* problem) {
  const std::string track = TrackName(static_cast<uint64_t>(entry.number));
  // Cooked sector sizes decide the mode without reading the image; 2448-byte sectors are 2352 raw
  // bytes with 96 subchannel bytes.
  if (entry.sector_size == 2048 || entry.sector_size == 2336) {
    if (kind == Kind::kAudio) {
      *problem = track + " is audio in its CUE entry but has sectors of " +
                 DecimalText(entry.sector_size) + " bytes";
      return Decision::kDisagrees;
    }
    *mode = entry.sector_size == 2048 ? TrackMode::kMode1_2048 : TrackMode::kMode2_2336;
    return Decision::kDecided;
  }
  const bool with_subchannel = entry.sector_size == 2448;
  int header_mode = 0;
  // Audio tracks are not read. A raw data sector starts with the sync pattern, and its mode is at
  // byte 15; without the sync, a track whose CUE kind is unknown is taken for audio.
  if (kind != Kind::kAudio) {
    unsigned char header[16];
    if (!ReadExactly(image, entry.start, header, sizeof header)) return Decision::kUnreadable;
    if (std::memcmp(header, kSyncPattern, sizeof kSyncPattern) == 0) header_mode = header[15];
  }
  if (header_mode == 1) {
    *mode = with_subchannel ? TrackMode::kMode1_2448 : TrackMode::kMode1_2352;
  } else if (header_mode == 2) {
    *mode = with_subchannel ? TrackMode::kMode2_2448 : TrackMode::kMode2_2352;
  } else if (kind == Kind::kData) {
    *problem = track + " holds data in its CUE entry, but its first sector is no data sector";
    return Decision::kDisagrees;
  } else {
    *mode = with_subchannel ? TrackMode::kCdg : TrackMode::kAudio;
  }
  return Decision::kDecided;
}

}  // namespace

// Two footer forms: END! and its length, then NER5 and an 8-byte offset, from byte 0; or the same
// with NERO and a 4-byte offset, from byte 4. 0 means no footer.
uint64_t NrgDataEnd(const unsigned char (&footer)[kNrgFooterSize]) {
  if (HasTag(footer, "END!") && HasTag(footer + 8, "NER5")) return BigEndian(footer + 12, 8);
  if (HasTag(footer + 4, "END!") && HasTag(footer + 12, "NERO")) return BigEndian(footer + 16, 4);
  return 0;
}

// Example: with no footer `data_end` is 0, so the copy runs to the end of the file.
uint64_t NrgCopyEnd(uint64_t source_size, uint64_t data_end) {
  // An end inside the header names no track data: it is no footer of ours.
  return data_end >= kNrgDataStart ? data_end : source_size;
}

// Returns false only when a read fails. Otherwise it returns true, with the layout left as reset,
// marked damaged, or marked usable with its tracks.
bool ReadNrgLayout(ByteSource& image, uint64_t size, NrgLayout* layout) {
  *layout = NrgLayout();
  unsigned char footer[kNrgFooterSize];
  if (size < kNrgFooterSize) return true;
  if (!ReadExactly(image, size - kNrgFooterSize, footer, sizeof footer)) return false;
  layout->data_end = NrgDataEnd(footer);
  // "NER5" and its 64-bit offset are the last 12 bytes, "NERO" and its
  // 32-bit offset the last 8; the END! chunk stands right before them.
  const uint64_t footer_start = size - (HasTag(footer + 8, "NER5") ? 12 : 8);
  const uint64_t chain_start = layout->data_end;
  unsigned char id[4];
  // The chain must start before the footer and leave room for at least END!'s 8-byte header.
  if (layout->data_end == 0 || chain_start >= footer_start || footer_start - chain_start < 8) {
    return true;
  }
  if (!ReadExactly(image, chain_start, id, sizeof id)) return false;
  if (!IsKnownId(std::string(reinterpret_cast<const char*>(id), sizeof id))) return true;
  if (footer_start - chain_start > kLongestChain) {
    layout->table = NrgLayout::kDamaged;
    layout->problem = "its chunk chain is longer than 16 MiB";
    return true;
  }
  std::string chain(static_cast<size_t>(footer_start - chain_start), '\0');
  if (!ReadExactly(image, chain_start, &chain[0], chain.size())) return false;

  ChainReader reader(chain, chain_start, layout);
  // The layout keeps `data_end` and whatever table state Read left in it.
  if (!reader.Read() || reader.entries().empty()) return true;  // damaged, or no table
  std::vector<NrgTrack> tracks;
  for (const Entry& entry : reader.entries()) {
    NrgTrack track;
    track.session = entry.session;
    track.number = entry.number;
    track.index0 = entry.pregap;
    track.start = entry.start;
    track.end = entry.end;
    track.address_known = entry.address_known || reader.Address(entry.number, &track.address);
    if (entry.address_known) track.address = entry.address;
    std::string problem;
    switch (DecideMode(image, entry, reader.KindOf(entry.number), &track.mode, &problem)) {
      case Decision::kDecided:
        break;
      case Decision::kDisagrees:
        // Writes into `layout` through the reader's pointer; no track is stored.
        reader.Damaged(problem);
        return true;
      case Decision::kUnreadable:
        return false;
    }
    tracks.push_back(track);
  }
  // Tracks are stored only after every track has a mode, so a failing track leaves
  // `layout->tracks` empty.
  layout->table = NrgLayout::kUsable;
  layout->tracks = tracks;
  return true;
}

namespace {

// One data track from kNrgDataStart to the copy end: the bytes between them split into whole
// kUserDataSize sectors and a tail that is kept as it is.
Disc FixedLayoutDisc(const NrgLayout& layout, uint64_t size) {
  Disc disc;
  disc.fixed_layout = true;
  if (layout.table == NrgLayout::kDamaged) {
    disc.warnings.push_back({"its track table cannot be used (" + layout.problem +
                                 "); it is read as one data track of 2048-byte sectors from byte "
                                 "307200",
                             0, ImageNote::Kind::kTableUnusable});
  }
  uint64_t end = NrgCopyEnd(size, layout.data_end);
  // The footer's offset may point past the end of the file.
  if (end > size) end = size;
  DiscTrack track;
  track.number = 1;
  track.mode = TrackMode::kMode1_2048;
  // Clamped so that a file shorter than the header gives an empty track at its end.
  track.offset = kNrgDataStart < size ? kNrgDataStart : size;
  if (end > kNrgDataStart) {
    track.sectors = (end - kNrgDataStart) / kUserDataSize;
    track.tail = (end - kNrgDataStart) % kUserDataSize;
  }
  if (track.sectors == 0 && track.tail == 0) {
    disc.warnings.push_back(
        std::string("it holds no track data after its first 307200 bytes; its ISO is empty"));
  } else if (track.tail != 0) {
    disc.warnings.push_back("its track data ends in a part of a sector; its last " +
                            DecimalText(track.tail) + " bytes are kept as they are");
  }
  disc.tracks.push_back(track);
  return disc;
}

}  // namespace

// Without a known address, a track follows the end of the one before it: after its own pregap
// within a session, after SessionGap across a session. The first track keeps its default address.
Disc NrgDisc(const NrgLayout& layout, uint64_t size) {
  if (layout.table != NrgLayout::kUsable) return FixedLayoutDisc(layout, size);
  Disc disc;
  disc.audio_offset_unknown = true;
  int64_t end = 0;
  for (const NrgTrack& track : layout.tracks) {
    DiscTrack placed;
    placed.number = track.number;
    placed.session = track.session;
    placed.mode = track.mode;
    placed.offset = track.start;
    placed.sectors = track.sectors();
    // The pregap in sectors. Example: index 0 at byte 0 and start at 150 × 2352 in 2352-byte
    // sectors give 150.
    placed.pregap = (track.start - track.index0) / FormatOf(track.mode).size;
    // A track cannot start before the disc's first sector: such an address
    // is not taken.
    if (track.address_known && track.address >= 0) {
      placed.address = track.address;
    } else if (!disc.tracks.empty()) {
      const DiscTrack& before = disc.tracks.back();
      placed.address = before.session != track.session ? end + SessionGap(before.session)
                                                       : end + static_cast<int64_t>(placed.pregap);
    }
    end = placed.end();
    disc.tracks.push_back(placed);
  }
  return disc;
}
