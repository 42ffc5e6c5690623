#include "outputs/cue_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"
#include "disc/nrg_fixture.h"
#include "support/scratch.h"

namespace {

// One file in memory, read as the writers read an image's files.
class MemoryFiles : public TrackFiles {
 public:
  explicit MemoryFiles(const std::string& bytes)
      : source_(bytes), files_{DiscFile{&source_, bytes.size()}} {}
  const std::vector<DiscFile>& disc_files() const override { return files_; }
  TrackSource Source(size_t) override { return {source_, nullptr}; }

 private:
  MemorySource source_;
  std::vector<DiscFile> files_;
};

struct NoProgress : CopyProgress {
  void Copied(uint64_t, uint64_t) override {}
};

// Each stored sector `size` bytes: `piece` from each sector of `sectors`
// (`sector_size` apart) at `from`, then zeros up to `size`.
std::string Pieces(const std::string& sectors, size_t sector_size, size_t from, size_t piece,
                   size_t size) {
  std::string stored;
  for (size_t at = 0; at < sectors.size(); at += sector_size) {
    stored += sectors.substr(at + from, piece) + std::string(size - piece, '\0');
  }
  return stored;
}

std::string Swapped(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// Whatever an image stores of a sector, its track file holds it whole:
// user data made into the sector of its disc address, raw sectors without
// what follows them, audio least significant byte first.
TEST(CueWriterTest, EveryStoredFormBecomesRawSectors) {
  const int64_t address = 1000;
  const std::string data = MakeIso(20).substr(16 * 2048, 2 * 2048) + PatternBytes(4 * 2048, 4);
  const std::string mode1 = WrapSectors(data, Wrap::kMode1Raw, address, true);
  const std::string form1 = WrapSectors(data, Wrap::kMode2Form1Raw, address, true);
  const std::string form2 = WrapSectors(data, Wrap::kMode2Form2Raw, address, true);
  const std::string audio = AudioSectors(6, 9);
  const struct {
    TrackMode mode;
    std::string stored;
    std::string raw;
    bool swap = false;
  } kCases[] = {
      {TrackMode::kMode1_2048, data, mode1},
      {TrackMode::kChdMode1, Pieces(mode1, 2352, 16, 2048, 2448), mode1},
      {TrackMode::kMode2_2048, data, form1},
      {TrackMode::kChdMode2Form1, Pieces(form1, 2352, 24, 2048, 2448), form1},
      {TrackMode::kMode2_2336, Pieces(form1, 2352, 16, 2336, 2336), form1},
      {TrackMode::kChdMode2, Pieces(form2, 2352, 16, 2336, 2448), form2},
      {TrackMode::kChdMode2Form2, Pieces(form2, 2352, 24, 2324, 2448), form2},
      {TrackMode::kMode1_2352, mode1, mode1},
      {TrackMode::kMode2_2448, Pieces(form1, 2352, 0, 2352, 2448), form1},
      {TrackMode::kAudio, Swapped(audio), audio, true},
      {TrackMode::kAudio_2448, Pieces(Swapped(audio), 2352, 0, 2352, 2448), audio, true},
  };
  ScratchDir dir;
  for (const auto& test : kCases) {
    SCOPED_TRACE(FormatOf(test.mode).name);
    Disc disc;
    DiscTrack track = Track(1, test.mode, address, test.raw.size() / kRawSectorSize);
    track.swap_samples = test.swap;
    disc.tracks.push_back(track);
    MemoryFiles files(test.stored);
    PendingFile bin;
    std::string reason;
    ASSERT_EQ(bin.Create(dir / "disc.bin", &reason), PendingFile::Created::kYes) << reason;
    NoProgress progress;
    EXPECT_EQ(WriteTrackFile(disc, 0, files, bin, progress).result, CopyOutcome::kDone);
    ASSERT_TRUE(bin.Commit(PendingFile::Replace::kYes));
    EXPECT_TRUE(ReadBytes(dir / "disc.bin") == test.raw);
  }
}

// The sheet of a disc of eleven tracks in two sessions, with what the disc
// says of itself: the names take two digits, the pregaps the image leaves
// out come into each file before index 1, and a later session's first
// track has its 150 sectors.
TEST(CueWriterTest, SheetNamesEveryTrackFileWithItsIndexes) {
  Disc disc;
  SetCode("0123456789012", disc.catalog, sizeof disc.catalog);
  int64_t address = 0;
  for (int number = 1; number <= 10; ++number) {
    DiscTrack track =
        Track(number, number == 1 ? TrackMode::kMode1_2048 : TrackMode::kAudio, address, 1000);
    // Track 2's pregap of 150 is stored; track 3's (75) is not.
    if (number == 2) track.pregap = 150;
    if (number == 3) track.address += 75;
    track.offset = 1000000;
    disc.tracks.push_back(track);
    address = disc.tracks.back().end();
  }
  disc.tracks[1].flags = kFlagCopyPermitted | kFlagPreEmphasis;
  SetCode("USABC9900001", disc.tracks[1].isrc, sizeof disc.tracks[1].isrc);
  disc.tracks.push_back(Track(11, TrackMode::kMode2_2336, address + 11400, 500, 2));

  OutputPolicy policy;
  policy.base = "out/Disc";
  std::vector<PlannedOutput> outputs;
  std::string problem;
  ASSERT_TRUE(PlanCueOutputs(disc, policy, &outputs, &problem)) << problem;
  ASSERT_EQ(outputs.size(), 12u);
  EXPECT_EQ(outputs[0].path, "out/Disc (Track 01).bin");
  EXPECT_EQ(outputs[10].path, "out/Disc (Track 11).bin");
  EXPECT_EQ(outputs[11].path, "out/Disc.cue");
  EXPECT_EQ(outputs[11].kind, OutputKind::kCueSheet);

  const TrackFileLayout third = TrackFileOf(disc, 2);
  EXPECT_EQ(third.made, 75u);
  EXPECT_EQ(third.stored, 1000u);
  const TrackFileLayout last = TrackFileOf(disc, 10);
  EXPECT_EQ(last.made, 150u);
  EXPECT_EQ(last.address, disc.tracks[10].address - 150);

  std::vector<std::string> names;
  for (int number = 1; number <= 11; ++number) names.push_back(std::to_string(number) + ".bin");
  const std::string sheet = CueSheetText(disc, names);
  const std::string head =
      "CATALOG 0123456789012\r\n"
      "REM SESSION 01\r\n"
      "FILE \"1.bin\" BINARY\r\n"
      "  TRACK 01 MODE1/2352\r\n"
      "    INDEX 01 00:00:00\r\n"
      "FILE \"2.bin\" BINARY\r\n"
      "  TRACK 02 AUDIO\r\n"
      "    ISRC USABC9900001\r\n"
      "    FLAGS DCP PRE\r\n";
  EXPECT_EQ(sheet.substr(0, head.size()), head);
  EXPECT_NE(sheet.find("  TRACK 03 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:01:00\r\n"),
            std::string::npos);
  EXPECT_NE(sheet.find("REM SESSION 02\r\nFILE \"11.bin\" BINARY\r\n  TRACK 11 MODE2/2352\r\n"
                       "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n"),
            std::string::npos);
}

// What keeps an image's files from a good dump's is said once.
TEST(CueWriterTest, SaysWhatCannotMatchAGoodDump) {
  Disc disc;
  disc.tracks = {Track(1, TrackMode::kMode2_2048, 0, 100),
                 Track(2, TrackMode::kAudio_2448, 100, 10), Track(3, TrackMode::kCdg, 110, 10)};
  disc.tracks[2].tail = 1000;
  disc.audio_offset_unknown = true;
  EXPECT_EQ(CueWarnings(disc),
            (std::vector<std::string>{
                "the image does not record the read offset its audio was taken at; its audio "
                "tracks may be shifted against those of a good dump",
                "track 01 keeps Mode 2 user data alone: its subheaders are made as most data "
                "sectors have them, and the last sector of each file differs from the disc's",
                "track 03 ends in a part of a sector: its last 1000 bytes are not in its track "
                "file, which holds whole sectors",
                "its sub-channel data is left out of the track files, as a CUE sheet has no place "
                "for it (a copy protection that needs it will fail)"}));
  disc.tracks.resize(1);
  disc.tracks[0].mode = TrackMode::kMode1_2048;
  EXPECT_EQ(CueWarnings(disc), std::vector<std::string>{});
  // A CHD track's frames have room for sub-channel data whether or not it
  // was stored.
  disc.tracks[0].mode = TrackMode::kChdMode1;
  EXPECT_EQ(CueWarnings(disc).size(), 1u);
  disc.tracks[0].subchannel_empty = true;
  EXPECT_EQ(CueWarnings(disc), std::vector<std::string>{});
}

// Discs whose track files cannot be made are refused before anything is
// written.
TEST(CueWriterTest, RefusesWhatCannotBeARip) {
  DiscTrack unread = Track(2, TrackMode::kAudio, 1000, 10);
  unread.file = kNoFile;
  const struct {
    const char* name;
    std::vector<DiscTrack> tracks;
    std::string base;
    std::string problem;
  } kCases[] = {
      {"unread track",
       {Track(1, TrackMode::kMode1_2352, 0, 1000), unread},
       "disc",
       "track 02 lies in no file that is read, and a rip's files need every track"},
      {"gap longer than a disc",
       {Track(1, TrackMode::kMode1_2352, 0, 1000), Track(2, TrackMode::kAudio, 1000 + 450001, 10)},
       "disc",
       "the gap before track 02 is longer than a disc"},
      {"quote in the name",
       {Track(1, TrackMode::kMode1_2352, 0, 1000)},
       "out/a \"b\"",
       "its name holds a double quote, which a CUE sheet cannot name a file with"},
  };
  for (const auto& test : kCases) {
    Disc disc;
    disc.tracks = test.tracks;
    OutputPolicy policy;
    policy.base = test.base;
    std::vector<PlannedOutput> outputs;
    std::string problem;
    EXPECT_FALSE(PlanCueOutputs(disc, policy, &outputs, &problem)) << test.name;
    EXPECT_EQ(problem, test.problem) << test.name;
  }
}

}  // namespace
