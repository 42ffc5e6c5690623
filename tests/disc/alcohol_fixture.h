// Alcohol images (version 1) made in the tests from a FixtureDisc: a
// descriptor (.mds) and its data file (.mdf). The .mds holds its header,
// the session blocks, each session's data blocks (A0, A1, A2, then its
// tracks), an index block per track, one file name block and the name.
// The .mdf holds the sessions' tracks one after the other, each track's
// stored pregap (zeros) right before its index 1; nothing between sessions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc_fixture.h"

struct AlcoholOptions {
  bool subchannel = false;  // 96 bytes after each raw sector (of 2352 bytes)
  // The start offset of a track with a stored pregap names the pregap's
  // first sector rather than index 1.
  bool offset_at_index0 = false;
  // Each session's first track without a stored pregap gets 150 sectors of
  // index 0 in its index block all the same, which the .mdf does not hold.
  bool unstored_first_pregaps = false;
  bool wide_names = false;          // the file name in 16-bit characters
  std::string file_name = "*.mdf";  // in UTF-8
  int version = 1;
};

struct AlcoholImage {
  std::string mds, mdf;
  std::vector<size_t> track_blocks;  // where each track's data block starts in the .mds
};

// The UTF-16LE bytes of a UTF-8 text (valid UTF-8 only).
inline std::string Utf16Bytes(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) point = point << 6 | (text[i + k] & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    if (point >= 0x10000) {
      bytes += LittleEndianBytes(0xD800 + ((point - 0x10000) >> 10), 2);
      point = 0xDC00 + ((point - 0x10000) & 0x3FF);
    }
    bytes += LittleEndianBytes(point, 2);
  }
  return bytes;
}

// How a track of the fixture is stored: sector size, and the low nibble of
// its mode byte (9 audio, A Mode 1, B Mode 2, C Mode 2 Form 1, D Form 2).
inline uint32_t AlcoholSectorSize(Wrap wrap) {
  switch (wrap) {
    case Wrap::kMode1_2048:
      return 2048;
    case Wrap::kMode2Form1_2336:
    case Wrap::kMode2Mixed_2336:
      return 2336;
    default:
      return 2352;
  }
}

inline char AlcoholModeNibble(Wrap wrap) {
  switch (wrap) {
    case Wrap::kAudio:
      return 0x09;
    case Wrap::kMode1_2048:
    case Wrap::kMode1Raw:
      return 0x0A;
    case Wrap::kMode2Form1Raw:
    case Wrap::kMode2Form1_2336:
      return 0x0C;
    case Wrap::kMode2Form2Raw:
      return 0x0D;
    default:
      return 0x0B;
  }
}

inline AlcoholImage MakeAlcohol(const FixtureDisc& disc, const AlcoholOptions& options = {}) {
  const std::vector<int64_t> addresses = FixtureAddresses(disc);
  size_t track_count = 0, block_count = 0;
  for (const FixtureSession& session : disc.sessions) {
    track_count += session.size();
    block_count += 3 + session.size();
  }
  const size_t sessions_at = 0x58;
  const size_t blocks_at = sessions_at + disc.sessions.size() * 0x18;
  const size_t indexes_at = blocks_at + block_count * 0x50;
  const size_t name_block_at = indexes_at + track_count * 8;
  const size_t name_at = name_block_at + 16;

  AlcoholImage image;
  std::string sessions, blocks, indexes;
  size_t track = 0;
  for (size_t s = 0; s < disc.sessions.size(); ++s) {
    const FixtureSession& session = disc.sessions[s];
    const int first = static_cast<int>(track) + 1;
    const int last = first + static_cast<int>(session.size()) - 1;
    std::string tracks;
    int64_t session_start = 0, lead_out = 0;
    for (size_t t = 0; t < session.size(); ++t, ++track) {
      const FixtureTrack& fixture = session[t];
      const int64_t address = addresses[track];
      const uint32_t size = AlcoholSectorSize(fixture.wrap);
      const bool subchannel = options.subchannel && size == 2352;
      const uint64_t stride = size + (subchannel ? 96 : 0);
      uint64_t index0 = fixture.pregap;
      if (options.unstored_first_pregaps && t == 0 && index0 == 0) index0 = 150;
      if (t == 0) session_start = address - static_cast<int64_t>(index0);
      lead_out = address + static_cast<int64_t>(fixture.sectors());

      const uint64_t start = image.mdf.size();
      const uint64_t index1 = start + fixture.pregap * stride;
      image.mdf += std::string(fixture.pregap * stride, '\0');
      const std::string stored = fixture.Stored(address);
      for (size_t at = 0; at < stored.size(); at += size) {
        image.mdf += stored.substr(at, size);
        if (subchannel) image.mdf += PatternBytes(96, image.mdf.size());
      }

      const int64_t frames = address + 150;
      const bool audio = fixture.wrap == Wrap::kAudio;
      std::string block(0x50, '\0');
      block[0x00] = AlcoholModeNibble(fixture.wrap);
      block[0x01] = subchannel ? 8 : 0;
      block[0x02] = audio ? 0x10 : 0x14;
      block[0x04] = static_cast<char>(track + 1);
      block[0x09] = static_cast<char>(frames / 4500);
      block[0x0A] = static_cast<char>(frames / 75 % 60);
      block[0x0B] = static_cast<char>(frames % 75);
      block.replace(0x0C, 4, LittleEndianBytes(indexes_at + track * 8, 4));
      block.replace(0x10, 2, LittleEndianBytes(size, 2));
      block.replace(0x24, 4, LittleEndianBytes(static_cast<uint64_t>(address), 4));
      block.replace(0x28, 8, LittleEndianBytes(options.offset_at_index0 ? start : index1, 8));
      block.replace(0x30, 4, LittleEndianBytes(1, 4));
      block.replace(0x34, 4, LittleEndianBytes(name_block_at, 4));
      image.track_blocks.push_back(blocks_at + blocks.size() + 3 * 0x50 + tracks.size());
      tracks += block;
      indexes += LittleEndianBytes(index0, 4) + LittleEndianBytes(fixture.sectors(), 4);
    }
    auto toc = [&](int point, int64_t minutes, int64_t seconds, int64_t frames) {
      std::string block(0x50, '\0');
      block[0x02] = session[0].wrap == Wrap::kAudio ? 0x10 : 0x14;
      block[0x04] = static_cast<char>(point);
      block[0x09] = static_cast<char>(minutes);
      block[0x0A] = static_cast<char>(seconds);
      block[0x0B] = static_cast<char>(frames);
      return block;
    };
    const int64_t lead_out_frames = lead_out + 150;
    const size_t session_blocks_at = blocks_at + blocks.size();
    blocks += toc(0xA0, first, 0, 0) + toc(0xA1, last, 0, 0) +
              toc(0xA2, lead_out_frames / 4500, lead_out_frames / 75 % 60, lead_out_frames % 75) +
              tracks;
    sessions += LittleEndianBytes(static_cast<uint64_t>(session_start), 4) +
                LittleEndianBytes(static_cast<uint64_t>(lead_out), 4) +
                LittleEndianBytes(s + 1, 2) + static_cast<char>(3 + session.size()) +
                static_cast<char>(3) + LittleEndianBytes(static_cast<uint64_t>(first), 2) +
                LittleEndianBytes(static_cast<uint64_t>(last), 2) + std::string(4, '\0') +
                LittleEndianBytes(session_blocks_at, 4);
  }

  std::string header = "MEDIA DESCRIPTOR";
  header += static_cast<char>(options.version);
  header += static_cast<char>(5);
  header += LittleEndianBytes(0, 2) + LittleEndianBytes(disc.sessions.size(), 2);
  header.resize(0x50, '\0');
  header += LittleEndianBytes(sessions_at, 4) + LittleEndianBytes(0, 4);
  const std::string name = options.wide_names ? Utf16Bytes(options.file_name) + std::string(2, '\0')
                                              : options.file_name + '\0';
  image.mds = header + sessions + blocks + indexes + LittleEndianBytes(name_at, 4) +
              static_cast<char>(options.wide_names ? 1 : 0) + std::string(11, '\0') + name;
  return image;
}
