// CloneCD images made in the tests: the .ccd text as CloneCD writes it (CRLF,
// hexadecimal points, one [Entry] per lead-in point, [TRACK] sections), the
// .img of raw sectors from LBA 0 and, when asked for, a .sub of zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/disc_fixture.h"

struct CloneCdOptions {
  // Between sessions the .img holds the whole gap (zeros); without it, each
  // later session from its first track's pregap (FixtureTrack::pregap: 150
  // or 0 sectors, the two layouts without the gap that the reader knows).
  bool gaps_stored = true;
  bool index0_lines = true;  // INDEX 0 for each track with a pregap
  int version = 3;           // 2: no [Session] and [TRACK] sections
  bool scrambled = false;    // DataTracksScrambled=1
  bool with_sub = false;
};

struct CloneCdImage {
  std::string ccd, img, sub;
};

namespace clonecd_fixture {

// CloneCD keeps every sector raw.
inline Wrap RawWrap(Wrap wrap) {
  switch (wrap) {
    case Wrap::kMode1_2048:
      return Wrap::kMode1Raw;
    case Wrap::kMode2Form1_2336:
      return Wrap::kMode2Form1Raw;
    case Wrap::kMode2Mixed_2336:
      return Wrap::kMode2MixedRaw;
    default:
      return wrap;
  }
}

// 0 audio, 1 Mode 1, 2 Mode 2.
inline int ModeNumber(Wrap wrap) {
  switch (RawWrap(wrap)) {
    case Wrap::kAudio:
      return 0;
    case Wrap::kMode1Raw:
      return 1;
    default:
      return 2;
  }
}

inline std::string Hex(int value) {
  const char* digits = "0123456789abcdef";
  return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

// One lead-in point; P time from `plba`, or M:S:F as given for A0 and A1.
inline std::string Entry(int index, int session, int point, int adr, int control, int64_t plba,
                         int pmin = -1, int psec = 0) {
  int64_t frames = plba + 150;
  if (pmin >= 0) {
    frames = (int64_t{pmin} * 60 + psec) * 75;
    plba = frames - 150;
  }
  std::string text = "[Entry " + std::to_string(index) + "]\r\n";
  text += "Session=" + std::to_string(session) + "\r\nPoint=" + Hex(point) + "\r\nADR=" + Hex(adr) +
          "\r\nControl=" + Hex(control) +
          "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\n";
  text += "PMin=" + std::to_string(frames / 4500) + "\r\nPSec=" + std::to_string(frames / 75 % 60) +
          "\r\nPFrame=" + std::to_string(frames % 75) + "\r\nPLBA=" + std::to_string(plba) + "\r\n";
  return text;
}

}  // namespace clonecd_fixture

inline CloneCdImage MakeCloneCd(const FixtureDisc& disc, const CloneCdOptions& options = {}) {
  using namespace clonecd_fixture;
  const std::vector<int64_t> addresses = FixtureAddresses(disc);
  CloneCdImage image;
  std::string entries, sessions, tracks;
  int entry = 0, number = 1;
  size_t at = 0;       // into `addresses`
  int64_t stored = 0;  // disc address of the .img's next sector
  for (size_t s = 0; s < disc.sessions.size(); ++s) {
    const FixtureSession& session = disc.sessions[s];
    const int session_number = static_cast<int>(s) + 1;
    const int first = number, last = number + static_cast<int>(session.size()) - 1;
    bool mode2 = false;
    for (const FixtureTrack& track : session) mode2 = mode2 || ModeNumber(track.wrap) == 2;
    const auto control = [](const FixtureTrack& track) {
      return track.wrap == Wrap::kAudio ? 0x00 : 0x04;
    };
    const int64_t lead_out =
        addresses[at + session.size() - 1] + static_cast<int64_t>(session.back().sectors());
    entries += Entry(entry++, session_number, 0xA0, 1, control(session.front()), 0, first,
                     mode2 ? 0x20 : 0x00);
    entries += Entry(entry++, session_number, 0xA1, 1, control(session.back()), 0, last);
    entries += Entry(entry++, session_number, 0xA2, 1, control(session.back()), lead_out);
    if (s + 1 < disc.sessions.size()) {
      // Multisession pointers: where the next session may start.
      entries +=
          Entry(entry++, session_number, 0xB0, 5, 0x04, lead_out + SessionGap(session_number));
      entries += Entry(entry++, session_number, 0xC0, 5, 0x04, 97500);
    }
    sessions += "[Session " + std::to_string(session_number) +
                "]\r\nPreGapMode=" + std::to_string(ModeNumber(session.front().wrap)) +
                "\r\nPreGapSubC=0\r\n";
    for (size_t t = 0; t < session.size(); ++t, ++at, ++number) {
      const FixtureTrack& track = session[t];
      const int64_t address = addresses[at];
      entries += Entry(entry++, session_number, number, 1, control(track), address);
      tracks += "[TRACK " + std::to_string(number) +
                "]\r\nMODE=" + std::to_string(ModeNumber(track.wrap)) + "\r\n";
      if (options.index0_lines && track.pregap > 0 && address > 0) {
        tracks +=
            "INDEX 0=" + std::to_string(address - static_cast<int64_t>(track.pregap)) + "\r\n";
      }
      tracks += "INDEX 1=" + std::to_string(address) + "\r\n";
      // The first track's pregap lies before LBA 0, which no .img holds.
      int64_t from = address - static_cast<int64_t>(track.pregap);
      if (t == 0 && s > 0 && options.gaps_stored) from = stored;
      if (from > stored) stored = from;
      image.img += std::string(static_cast<size_t>(address - stored) * 2352, '\0');
      image.img += WrapSectors(track.data, RawWrap(track.wrap), address, track.pressed);
      stored = address + static_cast<int64_t>(track.sectors());
    }
  }
  image.ccd = "[CloneCD]\r\nVersion=" + std::to_string(options.version) +
              "\r\n[Disc]\r\nTocEntries=" + std::to_string(entry) +
              "\r\nSessions=" + std::to_string(disc.sessions.size()) +
              "\r\nDataTracksScrambled=" + (options.scrambled ? "1" : "0") +
              "\r\nCDTextLength=0\r\n";
  image.ccd += options.version >= 3 ? sessions + entries + tracks : entries;
  if (options.with_sub) image.sub = std::string(image.img.size() / 2352 * 96, '\0');
  return image;
}
