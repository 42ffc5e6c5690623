// Small discs made in the tests: an ISO image of 2048-byte blocks, and the
// same wrapped in the raw sectors a BIN image holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/byte_source.h"
#include "disc/disc.h"
#include "disc/ecc.h"
#include "disc/edc.h"
#include "disc/sector.h"
#include "support/scratch.h"

// A directory record of ISO 9660: `name` is "\0" for "." and "\1" for "..".
inline std::string DirectoryRecord(const std::string& name, uint32_t extent, uint32_t length,
                                   bool directory) {
  std::string record(33, '\0');
  for (int i = 0; i < 4; ++i) {
    record[2 + i] = static_cast<char>(extent >> (8 * i));
    record[9 - i] = static_cast<char>(extent >> (8 * i));
    record[10 + i] = static_cast<char>(length >> (8 * i));
    record[17 - i] = static_cast<char>(length >> (8 * i));
  }
  record[25] = directory ? 2 : 0;
  record[28] = 1;  // volume sequence number, both byte orders
  record[31] = 1;
  record[32] = static_cast<char>(name.size());
  record += name;
  if (record.size() % 2 != 0) record += '\0';
  record[0] = static_cast<char>(record.size());
  return record;
}

// What a reader found doubtful, as its sentences.
inline std::vector<std::string> WarningTexts(const Disc& disc) {
  std::vector<std::string> texts;
  for (const ImageNote& note : disc.warnings) texts.push_back(note.text);
  return texts;
}

// A track of the disc model, as a reader would place it.
inline DiscTrack Track(int number, TrackMode mode, int64_t address, uint64_t sectors,
                       int session = 1) {
  DiscTrack track;
  track.number = number;
  track.session = session;
  track.mode = mode;
  track.address = address;
  track.sectors = sectors;
  return track;
}

// An ISO 9660 image: a primary volume descriptor at block 16 naming `blocks`
// blocks, a terminator at 17, an empty root directory at 18 and bytes that
// differ from block to block. Mastered for disc address `at`, as a later
// session is, its directory records say where the root lies on the disc.
inline std::string MakeIso(uint32_t blocks, uint32_t at = 0) {
  std::string iso = PatternBytes(uint64_t{blocks} * 2048);
  char* pvd = &iso[16 * 2048];
  std::memset(pvd, 0, 2048);
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  for (int i = 0; i < 4; ++i) {
    pvd[80 + i] = static_cast<char>(blocks >> (8 * i));
    pvd[87 - i] = static_cast<char>(blocks >> (8 * i));
  }
  pvd[128] = 0x00, pvd[129] = 0x08, pvd[130] = 0x08, pvd[131] = 0x00;
  const std::string root = DirectoryRecord(std::string(1, '\0'), at + 18, 2048, true);
  std::memcpy(pvd + 156, root.data(), root.size());
  char* terminator = &iso[17 * 2048];
  std::memset(terminator, 0, 2048);
  terminator[0] = static_cast<char>(255);
  std::memcpy(terminator + 1, "CD001", 5);
  terminator[6] = 1;
  std::string directory = root + DirectoryRecord(std::string(1, '\1'), at + 18, 2048, true);
  directory.resize(2048, '\0');
  iso.replace(18 * 2048, 2048, directory);
  return iso;
}

// `count` bytes of `value`, least significant first.
inline std::string LittleEndianBytes(uint64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

inline char Bcd(int value) { return static_cast<char>((value / 10) << 4 | (value % 10)); }

// The mixed kinds: every fourth sector is Form 2 (XA audio or video beside
// the file system's Form 1 sectors); its first 2048 bytes are the block.
enum class Wrap {
  kAudio,       // 2352-byte sectors of samples, as they are
  kMode1_2048,  // the blocks as they are
  kMode1Raw,
  kMode2Form1Raw,
  kMode2Form1_2336,
  kMode2Form2Raw,
  kMode2MixedRaw,
  kMode2Mixed_2336,
};

// A raw sector's EDC where its mode keeps it: Mode 1 over its first 2064
// bytes, then 8 zero bytes; Mode 2 over its subheader and data, Form 1's
// 2056 bytes and Form 2's 2332.
inline void StoreSectorEdc(std::string& sector) {
  auto* bytes = reinterpret_cast<unsigned char*>(&sector[0]);
  if (bytes[15] == 1) {
    StoreEdc(Edc(bytes, 2064), bytes + 2064);
    std::memset(bytes + 2068, 0, 8);
  } else if ((bytes[18] & 0x20) == 0) {
    StoreEdc(Edc(bytes + 16, 2056), bytes + 2072);
  } else {
    StoreEdc(Edc(bytes + 16, 2332), bytes + 2348);
  }
}

// The blocks of `iso` as sectors of the given kind, the first at disc
// address `first_address` (LBA), each raw one with its EDC right; the P and
// Q parity bytes, which nothing checks, are filled with 0xEC. With
// `pressed`, every sector is whole as a pressed disc holds it: 2336-byte
// ones with their EDC too, Form 1 and Mode 1 ones with their parity.
inline std::string WrapSectors(const std::string& iso, Wrap wrap, int64_t first_address = 0,
                               bool pressed = false) {
  if (wrap == Wrap::kAudio || wrap == Wrap::kMode1_2048) return iso;
  std::string bin;
  const uint64_t sectors = iso.size() / 2048;
  for (uint64_t i = 0; i < sectors; ++i) {
    std::string sector;
    const bool cooked = wrap == Wrap::kMode2Form1_2336 || wrap == Wrap::kMode2Mixed_2336;
    bool form2 = false;
    if (!cooked || pressed) {
      const auto address = static_cast<uint64_t>(150 + first_address) + i;
      sector = std::string(reinterpret_cast<const char*>(kSyncPattern), 12);
      sector += Bcd(static_cast<int>(address / 4500));
      sector += Bcd(static_cast<int>(address / 75 % 60));
      sector += Bcd(static_cast<int>(address % 75));
      sector += static_cast<char>(wrap == Wrap::kMode1Raw ? 1 : 2);
    }
    if (wrap != Wrap::kMode1Raw) {
      const bool mixed = wrap == Wrap::kMode2MixedRaw || wrap == Wrap::kMode2Mixed_2336;
      form2 = wrap == Wrap::kMode2Form2Raw || (mixed && i % 4 == 3);
      char submode = form2 ? 0x20 : 0x08;
      sector += std::string({0, 0, submode, 0, 0, 0, submode, 0});
    }
    sector += iso.substr(i * 2048, 2048);
    sector.append(wrap == Wrap::kMode1Raw ? 288 : 280, static_cast<char>(0xEC));
    if (!cooked || pressed) StoreSectorEdc(sector);
    if (pressed && !form2) {
      auto* bytes = reinterpret_cast<unsigned char*>(&sector[0]);
      WriteParity(wrap == Wrap::kMode1Raw ? bytes + 12 : nullptr, bytes + 16);
    }
    bin += cooked && pressed ? sector.substr(16) : sector;
  }
  return bin;
}

// How an image stores the sectors of each kind.
inline TrackMode ModeOf(Wrap wrap) {
  switch (wrap) {
    case Wrap::kAudio:
      return TrackMode::kAudio;
    case Wrap::kMode1_2048:
      return TrackMode::kMode1_2048;
    case Wrap::kMode1Raw:
      return TrackMode::kMode1_2352;
    case Wrap::kMode2Form1_2336:
    case Wrap::kMode2Mixed_2336:
      return TrackMode::kMode2_2336;
    default:
      return TrackMode::kMode2_2352;
  }
}

// A disc for the image builders of every format. Each track holds its user
// data: 2048-byte blocks for a data track, 2352-byte sectors of samples for
// an audio track. Tracks get their disc addresses as a recorder gives them:
// the first track's index 1 at LBA 0, each further track of a session right
// after the track before it and its own pregap, the first track of each
// further session after the gap between sessions (pregap included).
struct FixtureTrack {
  Wrap wrap = Wrap::kMode1_2048;
  std::string data;
  uint64_t pregap = 0;   // sectors before index 1 that the image stores, zeros
  bool pressed = false;  // raw sectors whole, parity and all (WrapSectors)

  uint64_t sectors() const { return data.size() / (wrap == Wrap::kAudio ? 2352 : 2048); }
  // The track's sectors as an image stores them, raw ones with the headers
  // of their disc addresses from `address` on.
  std::string Stored(int64_t address) const { return WrapSectors(data, wrap, address, pressed); }
};

using FixtureSession = std::vector<FixtureTrack>;

struct FixtureDisc {
  std::vector<FixtureSession> sessions;
};

// The disc address of each track's index 1, in disc order.
inline std::vector<int64_t> FixtureAddresses(const FixtureDisc& disc) {
  std::vector<int64_t> addresses;
  int64_t end = 0;  // of the track before
  for (size_t session = 0; session < disc.sessions.size(); ++session) {
    for (size_t t = 0; t < disc.sessions[session].size(); ++t) {
      const FixtureTrack& track = disc.sessions[session][t];
      int64_t address = end + static_cast<int64_t>(track.pregap);
      if (t == 0) address = session == 0 ? 0 : end + (session == 1 ? 11400 : 6900);
      addresses.push_back(address);
      end = address + static_cast<int64_t>(track.sectors());
    }
  }
  return addresses;
}

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    *delivered = offset >= bytes_.size() ? 0 : std::min<size_t>(count, bytes_.size() - offset);
    if (*delivered != 0) std::memcpy(buffer, bytes_.data() + offset, *delivered);
    return true;
  }

 private:
  const std::string& bytes_;
};
