// NRG images made in the tests, laid out as Nero writes them: the tracks'
// bytes from offset 0 (each track's pregap, then its sectors), then the
// chain of chunks (CUE and DAO chunks per session, or one ETN chunk; SINF,
// MTYP, END!), then the footer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc_fixture.h"

struct NrgFixtureTrack {
  bool audio = false;  // the CUE entry's data bit, cleared
  uint32_t sector_size = 2048;
  std::string sectors;    // whole sectors of `sector_size` bytes
  uint64_t pregap = 150;  // sectors of zeros before index 1
};

inline NrgFixtureTrack DataTrack(uint32_t sector_size, const std::string& sectors,
                                 uint64_t pregap = 150) {
  NrgFixtureTrack track;
  track.sector_size = sector_size;
  track.sectors = sectors;
  track.pregap = pregap;
  return track;
}

// Audio right after the track before it, as a disc-at-once image has it.
inline NrgFixtureTrack AudioTrack(const std::string& samples) {
  NrgFixtureTrack track = DataTrack(2352, samples, 0);
  track.audio = true;
  return track;
}

enum class NrgVersion { k1, k2 };  // "NERO" with 32-bit offsets, "NER5" with 64-bit ones

struct NrgFixture {
  NrgVersion version = NrgVersion::k2;
  std::vector<std::vector<NrgFixtureTrack>> sessions;
  bool track_at_once = false;  // one ETN chunk instead of CUE and DAO chunks
  bool with_sinf = true;       // one SINF chunk per session
};

inline std::string BigEndianBytes(uint64_t value, int count) {
  std::string bytes;
  for (int shift = (count - 1) * 8; shift >= 0; shift -= 8) {
    bytes += static_cast<char>(value >> shift);
  }
  return bytes;
}

inline std::string Chunk(const std::string& id, const std::string& payload) {
  return id + BigEndianBytes(payload.size(), 4) + payload;
}

// The image's bytes, and where its chain of chunks starts.
struct NrgImageBytes {
  std::string bytes;
  uint64_t chain_start = 0;
};

inline NrgImageBytes MakeNrg(const NrgFixture& fixture) {
  const bool v2 = fixture.version == NrgVersion::k2;
  const int width = v2 ? 8 : 4;
  NrgImageBytes image;
  std::string chain, sinf;
  // The disc address of the first session's first pregap: whatever of it
  // the image stores, the first track's index 1 is at 0.
  int64_t address = -static_cast<int64_t>(fixture.sessions.front().front().pregap);
  int number = 1;
  for (const std::vector<NrgFixtureTrack>& session : fixture.sessions) {
    std::string cue, dao;
    auto cue_entry = [&](bool audio, int track, int index, int64_t lba) {
      cue += static_cast<char>(audio ? 0x01 : 0x41);
      cue += track == 0xAA ? static_cast<char>(0xAA) : Bcd(track);
      cue += Bcd(index);
      cue += '\0';
      if (v2) {
        cue += BigEndianBytes(static_cast<uint32_t>(static_cast<int32_t>(lba)), 4);
      } else {
        const int64_t frames = lba + 150;
        cue += '\0';
        cue += Bcd(static_cast<int>(frames / 4500));
        cue += Bcd(static_cast<int>(frames / 75 % 60));
        cue += Bcd(static_cast<int>(frames % 75));
      }
    };
    cue_entry(session[0].audio, 0, 0, address);
    const int first = number;
    for (const NrgFixtureTrack& track : session) {
      const uint64_t index0 = image.bytes.size();
      image.bytes += std::string(track.pregap * track.sector_size, '\0');
      const uint64_t index1 = image.bytes.size();
      image.bytes += track.sectors;
      cue_entry(track.audio, number, 0, address);
      address += static_cast<int64_t>(track.pregap);
      cue_entry(track.audio, number, 1, address);
      const int64_t start_address = address;
      address += static_cast<int64_t>(track.sectors.size() / track.sector_size);
      if (fixture.track_at_once) {
        dao += BigEndianBytes(index1, width) + BigEndianBytes(image.bytes.size() - index1, width) +
               BigEndianBytes(track.audio                 ? 7
                              : track.sector_size == 2336 ? 3
                                                          : 0,
                              4) +
               BigEndianBytes(static_cast<uint64_t>(start_address), 4) + std::string(width, '\0');
      } else {
        const uint16_t mode = track.audio ? 0x07 : track.sector_size == 2336 ? 0x03 : 0x00;
        dao += std::string(12, '\0') + BigEndianBytes(track.sector_size, 2) +
               BigEndianBytes(mode, 2) + BigEndianBytes(1, 2) + BigEndianBytes(index0, width) +
               BigEndianBytes(index1, width) + BigEndianBytes(image.bytes.size(), width);
      }
      ++number;
    }
    cue_entry(session.back().audio, 0xAA, 1, address);
    if (fixture.track_at_once) {
      chain += Chunk(v2 ? "ETN2" : "ETNF", dao);
    } else {
      std::string header = BigEndianBytes(22 + dao.size(), 4) + std::string(14, '\0') +
                           BigEndianBytes(1, 2) + static_cast<char>(first) +
                           static_cast<char>(number - 1);
      chain += Chunk(v2 ? "CUEX" : "CUES", cue) + Chunk(v2 ? "DAOX" : "DAOI", header + dao);
    }
    sinf += Chunk("SINF", BigEndianBytes(session.size(), 4));
    // The next session's first track has its index 1 after the gap between
    // sessions, whatever of its pregap the image stores.
    const size_t next = static_cast<size_t>(&session - &fixture.sessions[0]) + 1;
    if (next < fixture.sessions.size()) {
      address +=
          (next == 1 ? 11400 : 6900) - static_cast<int64_t>(fixture.sessions[next].front().pregap);
    }
  }
  if (fixture.with_sinf) chain += sinf;
  chain += Chunk("MTYP", BigEndianBytes(1, 4)) + Chunk("END!", "");
  image.chain_start = image.bytes.size();
  image.bytes += chain;
  image.bytes += v2 ? "NER5" + BigEndianBytes(image.chain_start, 8)
                    : "NERO" + BigEndianBytes(image.chain_start, 4);
  return image;
}

// Sectors of CD audio: 2352 bytes of samples each.
inline std::string AudioSectors(uint64_t sectors, uint64_t seed) {
  return PatternBytes(sectors * 2352, seed);
}

// The NRG image of a disc, version 2, disc-at-once: each track's sectors as
// FixtureTrack stores them at the addresses FixtureAddresses gives.
inline NrgImageBytes MakeNrg(const FixtureDisc& disc) {
  NrgFixture fixture;
  const std::vector<int64_t> addresses = FixtureAddresses(disc);
  size_t index = 0;
  for (const FixtureSession& session : disc.sessions) {
    fixture.sessions.emplace_back();
    for (const FixtureTrack& track : session) {
      NrgFixtureTrack stored;
      stored.audio = track.wrap == Wrap::kAudio;
      stored.sector_size = FormatOf(ModeOf(track.wrap)).size;
      stored.sectors = track.Stored(addresses[index++]);
      stored.pregap = track.pregap;
      fixture.sessions.back().push_back(stored);
    }
  }
  return MakeNrg(fixture);
}
