/*
 * Tests ConvertNrgImage on NRG images with a track table and on one whose table is damaged. Each
 * case gives the image bytes, every file that must appear beside it, and the warnings it must
 * report. The test writes the image to a fresh folder and runs the conversion. It then checks each
 * output's bytes, that the folder holds exactly the image and those outputs, and that the warnings
 * match in order.
 */
#include "convert/nrg_to_tracks.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/recording_reporter.h"
#include "disc/nrg_fixture.h"
#include "disc/wav.h"

namespace {

const std::string kIso = MakeIso(40);
const std::string kSamples1 = AudioSectors(30, 1);
const std::string kSamples2 = AudioSectors(20, 2);

std::string Wav(const std::string& samples) {
  // Expected WAV output: a header sized by the sample byte count, then the samples unchanged.
  return WavHeader(static_cast<uint32_t>(samples.size())) + samples;
}

struct NrgCase {
  const char* name;
  std::string image;
  // The full set of files the conversion must create; any other file in the folder fails the test.
  std::vector<std::pair<std::string, std::string>> outputs;  // name, bytes
  // Compared after prefixing each with the image path, in the order the reporter received them.
  std::vector<std::string> warnings;                         // after "<image>: "
};

std::vector<NrgCase> NrgCases() {
  auto image = [](std::vector<std::vector<NrgFixtureTrack>> sessions) {
    return MakeNrg({NrgVersion::k2, sessions, false, true}).bytes;
  };
  // The length field four bytes after the MTYP tag, searched from the chain start, is set to 2^30.
  // The chunk then runs past the chain's end and the table is rejected. The lone 2048-byte track
  // still sits at 307200, so the fixed layout yields the same ISO.
  NrgImageBytes spoilt = MakeNrg({NrgVersion::k1, {{DataTrack(2048, kIso)}}, false, true});
  spoilt.bytes.replace(spoilt.bytes.find("MTYP", spoilt.chain_start) + 4, 4,
                       BigEndianBytes(1u << 30, 4));
  return {
      {"OneRawTrack",
       image({{DataTrack(2352, WrapSectors(kIso, Wrap::kMode1Raw))}}),
       {{"disc.iso", kIso}},
       {}},
      // The data session after audio of 30 and 20 sectors is at 50 + 11400,
      // its file system mastered there; the ISO holds it moved down to 0.
      {"CdExtra",
       image({{AudioTrack(kSamples1), AudioTrack(kSamples2)},
              {DataTrack(2336, WrapSectors(MakeIso(40, 11450), Wrap::kMode2Mixed_2336))}}),
       {{"disc-01.wav", Wav(kSamples1)}, {"disc-02.wav", Wav(kSamples2)}, {"disc-03.iso", kIso}},
       {"track 03 has 10 of its 40 sectors in Mode 2 Form 2 (XA audio or video, 2324 bytes each); "
        "the ISO image keeps the first 2048 bytes of each"}},
      {"AudioOnly",
       image({{AudioTrack(kSamples1), AudioTrack(kSamples2)}}),
       {{"disc-01.wav", Wav(kSamples1)}, {"disc-02.wav", Wav(kSamples2)}},
       {}},
      {"DamagedTable",
       spoilt.bytes,
       {{"disc.iso", kIso}},
       {"its track table cannot be used (its MTYP chunk runs past the end of the chain); it is "
        "read as one data track of 2048-byte sectors from byte 307200"}},
  };
}

// bin2ISO on an NRG image: every track, as for a CUE sheet with the same
// tracks; without a usable table, the fixed layout.
TEST(NrgTracksTest, ConvertsEveryTrack) {
  for (const NrgCase& c : NrgCases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / "disc.nrg", c.image);
    RecordingReporter report;
    EXPECT_EQ(ConvertNrgImage(dir / "disc.nrg", "", report), kExitOk) << report.Said();
    // The image itself stays, so the expected listing starts with it.
    std::vector<std::string> names = {"disc.nrg"};
    for (const auto& [name, bytes] : c.outputs) {
      EXPECT_TRUE(ReadBytes(dir / name) == bytes) << name;
      names.push_back(name);
    }
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(dir / "")) {
      listed.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified, so both lists are sorted before comparing.
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed, names);
    std::vector<std::string> warnings;
    for (const std::string& warning : c.warnings)
      warnings.push_back((dir / "disc.nrg") + ": " + warning);
    EXPECT_EQ(report.warnings, warnings);
  }
}

}  // namespace
