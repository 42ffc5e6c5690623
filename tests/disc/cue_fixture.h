// CUE sheets made in the tests, as rippers write them for whole discs: one
// BIN per track ("<name> (Track N).bin"), its stored pregap under INDEX 00,
// and "REM SESSION nn" before the first track of each session.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "disc/disc_fixture.h"

struct CueImage {
  std::string sheet;
  std::vector<std::pair<std::string, std::string>> bins;  // name, bytes
};

inline CueImage MakeCue(const FixtureDisc& disc, const std::string& name) {
  CueImage image;
  const std::vector<int64_t> addresses = FixtureAddresses(disc);
  size_t index = 0;
  const bool sessions = disc.sessions.size() > 1;
  for (size_t s = 0; s < disc.sessions.size(); ++s) {
    if (sessions) image.sheet += "REM SESSION 0" + std::to_string(s + 1) + "\r\n";
    for (const FixtureTrack& track : disc.sessions[s]) {
      const int number = static_cast<int>(index) + 1;
      const std::string two = (number < 10 ? "0" : "") + std::to_string(number);
      const std::string bin = name + " (Track " + std::to_string(number) + ").bin";
      const SectorFormat& format = FormatOf(ModeOf(track.wrap));
      image.bins.push_back(
          {bin, std::string(track.pregap * format.size, '\0') + track.Stored(addresses[index])});
      image.sheet += "FILE \"" + bin + "\" BINARY\r\n  TRACK " + two + " " + format.name + "\r\n";
      if (track.pregap != 0) {
        image.sheet += "    INDEX 00 00:00:00\r\n    INDEX 01 " + MsfText(track.pregap) + "\r\n";
      } else {
        image.sheet += "    INDEX 01 00:00:00\r\n";
      }
      ++index;
    }
  }
  return image;
}
