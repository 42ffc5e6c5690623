/*
 * Checks DetectBinLayout against a table of images built in memory: raw and cooked data sectors,
 * 2336-byte sectors, data followed by audio, audio alone, a UDF-only disc and several images that
 * no layout fits. Each image is read through a MemorySource. A detected layout is judged by the
 * cue sheet CueSheetFor writes for it and by its warning count. A refusal must give the expected
 * error text exactly. An empty cue string in a case marks an image that must be refused.
 */
#include "disc/bin_layout.h"

#include <string>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"

namespace {

// One image and what detection must make of it; `warnings` is compared only when a layout is
// found.
struct DetectCase {
  const char* name;
  std::string bin;
  std::string cue;  // empty: no layout fits
  size_t warnings;
  std::string error = "";  // why no layout fits
};

// A disc with a UDF file system alone: where an ISO 9660 one has its
// descriptors, the volume recognition sequence that starts UDF's.
std::string Udf(std::string iso) {
  // Blocks 16 to 18 are zeroed first so that nothing of the ISO 9660 descriptors is left for
  // detection to find.
  for (size_t block = 16; block < 19; ++block) iso.replace(block * 2048, 2048, 2048, '\0');
  const char* const kIdentifiers[] = {"BEA01", "NSR02", "TEA01"};
  // Each recognition descriptor has a type byte and then its five-character identifier, so the
  // identifier goes at byte 1 of its 2048-byte block.
  for (size_t i = 0; i < 3; ++i) iso.replace((16 + i) * 2048 + 1, 5, kIdentifiers[i]);
  return iso;
}

std::vector<DetectCase> DetectCases() {
  // MakeIso(40) gives 40 blocks, so the raw image is 40 × 2352 = 94080 bytes; one byte more is the
  // 94081 in the torn-sector error. In DataThenAudio the audio starts after those 40 sectors, at
  // 00:00:40.
  const std::string iso = MakeIso(40);
  const std::string raw = WrapSectors(iso, Wrap::kMode1Raw);
  const std::string audio = PatternBytes(10 * 2352, 7);
  const char* kHead = "FILE \"disc.bin\" BINARY\r\n";
  // Every cue sheet starts with the same FILE line, which matches the "disc.bin" name that the
  // test passes to CueSheetFor.
  auto cue = [&](const std::string& tracks) { return kHead + tracks; };
  return {
      {"Mode1Raw", raw, cue("  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"), 0},
      {"Mode2Raw", WrapSectors(iso, Wrap::kMode2Form1Raw),
       cue("  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"), 0},
      {"DataThenAudio", raw + audio,
       cue("  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
           "  TRACK 02 AUDIO\r\n    INDEX 01 00:00:40\r\n"),
       1},
      {"Mode1Cooked", iso, cue("  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"), 0},
      {"Mode2Cooked2336", WrapSectors(iso, Wrap::kMode2Form1_2336),
       cue("  TRACK 01 MODE2/2336\r\n    INDEX 01 00:00:00\r\n"), 0},
      {"AudioOnly", audio, cue("  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"), 1},
      {"UdfAlone", Udf(iso), cue("  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"), 0},
      {"RawWithATornLastSector", raw + "x", "", 0,
       "its size, 94081 bytes, is no whole number of 2352-byte sectors"},
      // What was looked for and not found, and the sizes of sector that the
      // size rules out.
      {"RandomIn2048ByteSectors", PatternBytes(1000 * 2048, 3), "", 0,
       "no layout fits it: no sync pattern at its start, no ISO 9660 or UDF descriptor at sector "
       "16 of 2048-byte sectors, and its size, 2048000 bytes, is no whole number of 2336-byte or "
       "2352-byte sectors"},
      {"RandomIn2048Or2336ByteSectors", PatternBytes(73 * 2048 * 2, 5), "", 0,
       "no layout fits it: no sync pattern at its start, no ISO 9660 or UDF descriptor at sector "
       "16 of 2048-byte or 2336-byte sectors, and its size, 299008 bytes, is no whole number of "
       "2352-byte sectors"},
      {"ARawSectorThatNoneFollows", raw.substr(0, 2352) + PatternBytes(3000), "", 0,
       "no layout fits it: no run of raw data sectors at its start, and its size, 5352 bytes, is "
       "no whole number of 2048-byte, 2336-byte or 2352-byte sectors"},
      {"OddSize", PatternBytes(5000), "", 0,
       "no layout fits it: no sync pattern at its start, and its size, 5000 bytes, is no whole "
       "number of 2048-byte, 2336-byte or 2352-byte sectors"},
      {"Empty", "", "", 0, "the image is empty"},
  };
}

TEST(LayoutTest, DetectsTheLayoutOfABin) {
  for (const DetectCase& c : DetectCases()) {
    MemorySource source(c.bin);
    BinLayout layout;
    std::string error;
    // The error is streamed on a mismatch, so a wrong refusal shows its reason in the failure
    // output.
    bool detected = DetectBinLayout(source, c.bin.size(), &layout, &error);
    EXPECT_EQ(detected, !c.cue.empty()) << c.name << ": " << error;
    if (!detected) {
      EXPECT_EQ(error, c.error) << c.name;
    } else if (!c.cue.empty()) {
      // The layout is checked through the cue sheet it produces rather than field by field, so the
      // track modes, track order and INDEX times are all compared at once.
      EXPECT_EQ(CueSheetFor("disc.bin", layout), c.cue) << c.name;
      EXPECT_EQ(layout.warnings.size(), c.warnings) << c.name;
    }
  }
}

}  // namespace
