// DiscJuggler images made in the tests from a FixtureDisc: every track's
// sectors from 00:00:00 on, its pregap first (150 sectors for the first
// track of each session, the track's own pregap otherwise), then the
// descriptor: the number of sessions, per session a session block and one
// block per track, a closing session block, the disc block with the
// version mark at its end, and the descriptor's size or offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc_fixture.h"

enum class DiscJugglerVersion { k2, k3, k3_5 };

struct DiscJugglerOptions {
  DiscJugglerVersion version = DiscJugglerVersion::k3_5;
  // The last 4 bytes give the descriptor's offset in the file rather than
  // its size, as versions 2 and 3 may have it.
  bool offset_at_end = false;
  // How raw sectors are stored: 2352 bytes, or 2368 / 2448 with 16 bytes of
  // P and Q / 96 bytes of sub-channel after each. Data tracks of 2048 or
  // 2336 bytes are stored as their Wrap has them.
  uint32_t audio_sector_size = 2352;
  uint32_t data_sector_size = 2352;
  size_t path_length = 19;  // of the image's path in every header
  bool cd_text = false;     // in every track block and in the disc block
  // By track in disc order, where given: added to the start address in its
  // block; its track mode byte in place of its Wrap's.
  std::vector<int64_t> start_bias;
  std::vector<int> mode_bytes;
  // By track, where given: its 12 ISRC bytes, and control bits added to
  // its block's (which has 4 for data).
  std::vector<std::string> isrcs;
  std::vector<int> controls;
};

// The builder's helpers, apart from those of the other formats' builders.
namespace cdi_fixture {

inline void PutLittleEndian(std::string& bytes, size_t at, uint64_t value, int count) {
  bytes.replace(at, static_cast<size_t>(count), LittleEndianBytes(value, count));
}

// The header that starts every track block and the disc block.
inline std::string Header(size_t tracks, size_t path_length) {
  std::string path = "C:\\images\\";
  while (path.size() < path_length) path += "disc.cdi";
  path.resize(path_length);
  return std::string("\xFF\xFF\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF", 12) +
         std::string(3, '\0') + static_cast<char>(tracks) + static_cast<char>(path_length) + path +
         std::string(11, '\0') + '\x02' + std::string(10, '\0') + '\x80' +
         LittleEndianBytes(360000, 4) + std::string(2, '\0') + LittleEndianBytes(0x0098, 2);
}

inline bool IsRaw(Wrap wrap) { return FormatOf(ModeOf(wrap)).size == 2352; }

// Bytes for a track's CD-Text; only their length matters to a reader.
inline std::string CdText(size_t number) {
  const std::string title = "Title " + std::to_string(number);
  const std::string performer = "Morvenko test " + std::string(number % 7, '+');
  return static_cast<char>(title.size()) + title + static_cast<char>(performer.size()) + performer +
         std::string(16, '\0');
}

}  // namespace cdi_fixture

inline std::string MakeDiscJuggler(const FixtureDisc& disc,
                                   const DiscJugglerOptions& options = {}) {
  using namespace cdi_fixture;
  const std::vector<int64_t> addresses = FixtureAddresses(disc);
  const size_t track_count = addresses.size();
  std::string body, descriptor(1, static_cast<char>(disc.sessions.size()));
  uint64_t disc_sectors = 0;
  size_t index = 0;
  for (size_t s = 0; s < disc.sessions.size(); ++s) {
    const FixtureSession& session = disc.sessions[s];
    std::string session_block(15, '\0');
    session_block[1] = static_cast<char>(session.size());
    descriptor += session_block;
    bool any_mode2 = false, any_data = false;
    for (size_t t = 0; t < session.size(); ++t, ++index) {
      const FixtureTrack& track = session[t];
      const bool audio = track.wrap == Wrap::kAudio;
      const TrackMode mode = ModeOf(track.wrap);
      uint32_t size = FormatOf(mode).size;
      if (IsRaw(track.wrap)) size = audio ? options.audio_sector_size : options.data_sector_size;
      const uint64_t pregap = t == 0 ? 150 : track.pregap;
      const int64_t address = addresses[index];

      body += std::string(pregap * size, '\0');
      const std::string stored = track.Stored(address);
      if (size == FormatOf(mode).size) {
        body += stored;
      } else {
        for (size_t at = 0; at < stored.size(); at += 2352) {
          body += stored.substr(at, 2352) +
                  std::string(size - 2352, static_cast<char>(0xC0 | (at / 2352 % 64)));
        }
      }

      const bool mode1 = mode == TrackMode::kMode1_2048 || mode == TrackMode::kMode1_2352;
      int mode_byte = audio ? 0 : mode1 ? 1 : 2;
      any_data = any_data || !audio;
      any_mode2 = any_mode2 || mode_byte == 2;
      if (index < options.mode_bytes.size()) mode_byte = options.mode_bytes[index];
      const int64_t bias = index < options.start_bias.size() ? options.start_bias[index] : 0;
      const uint64_t length = pregap + track.sectors();
      const uint32_t read_sizes[] = {2048, 2336, 2352, 2368, 2448};
      uint64_t read_mode = 0;
      while (read_mode < 4 && read_sizes[read_mode] != size) ++read_mode;

      std::string block = Header(track_count, options.path_length) + LittleEndianBytes(2, 2) +
                          LittleEndianBytes(pregap, 4) + LittleEndianBytes(track.sectors(), 4) +
                          LittleEndianBytes(options.cd_text ? 1 : 0, 4);
      if (options.cd_text) block += CdText(index + 1);
      std::string tail(0xAE, '\0');
      tail[0x02] = static_cast<char>(mode_byte);
      PutLittleEndian(tail, 0x0A, s, 4);
      PutLittleEndian(tail, 0x0E, index, 4);
      PutLittleEndian(tail, 0x12,
                      static_cast<uint64_t>(address - static_cast<int64_t>(pregap) + 150 + bias),
                      4);
      PutLittleEndian(tail, 0x16, length, 4);
      PutLittleEndian(tail, 0x2A, read_mode, 4);
      const int control = index < options.controls.size() ? options.controls[index] : 0;
      PutLittleEndian(tail, 0x2E, static_cast<uint64_t>((audio ? 0 : 4) | control), 4);
      if (index < options.isrcs.size()) tail.replace(0x3B, 12, options.isrcs[index]);
      PutLittleEndian(tail, 0x33, length, 4);
      const bool last = t + 1 == session.size();
      if (last) tail[0xA2] = static_cast<char>(!any_data ? 0 : any_mode2 ? 2 : 1);
      tail[0xA8] = last ? 0 : 1;
      descriptor += block + tail;
      disc_sectors += length;
    }
  }
  descriptor += std::string(15, '\0');
  const std::string volume = "MORVENKO";
  const uint32_t marks[] = {0x80000004, 0x80000005, 0x80000006};
  descriptor += Header(track_count, options.path_length) + LittleEndianBytes(disc_sectors, 4) +
                static_cast<char>(volume.size()) + volume + (options.cd_text ? CdText(0) : "") +
                std::string(38, '\0') +
                LittleEndianBytes(marks[static_cast<int>(options.version)], 4);
  const uint64_t end = options.offset_at_end ? body.size() : descriptor.size() + 4;
  return body + descriptor + LittleEndianBytes(end, 4);
}
