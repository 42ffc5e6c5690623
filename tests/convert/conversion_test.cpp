/*
 * Drives ConvertImage end to end: each test writes a BIN (or other track file) and a CUE sheet
 * into a ScratchDir, converts with a RecordingReporter, then checks the exit status, the output
 * bytes and the exact errors, warnings, percents and done entries the reporter recorded. With an
 * empty output folder, outputs go beside the sheet and are named for it: a sheet of one track
 * gives name.iso or name.wav, and a sheet of several gives name-NN for each track, numbered by its
 * place in the sheet. Data tracks must come back as the 2048-byte sectors of the image, and audio
 * as a 44-byte WAV header plus its samples. Refusals must leave the folder's files as they were.
 */
#include "convert/tool_report.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/recording_reporter.h"
#include "disc/disc_fixture.h"
#include "platform/file.h"
#include "support/other_file_system.h"

namespace {

// Builds an indented TRACK line with the number padded to two digits, followed by the given INDEX
// lines: Track(2, "AUDIO", "INDEX 01 00:00:00\n") gives "  TRACK 02 AUDIO\n" and then that INDEX
// line.
std::string Track(int number, const char* mode, const std::string& indexes) {
  return "  TRACK " + std::string(number < 10 ? "0" : "") + std::to_string(number) + " " + mode +
         "\n" + indexes;
}

// 40 sectors of 2048 bytes, which the tests use as the data that every data track must convert
// back to.
const std::string kIso = MakeIso(40);

// One data mode: the mode text for the TRACK line, and the BIN that holds kIso stored in that
// mode.
struct RoundTripCase {
  const char* mode;
  std::string bin;
};

// Each mode must give back exactly kIso with nothing reported; MODE1/2048 uses kIso itself as the
// BIN.
TEST(ConvertTest, DataTracksConvertBackByteIdentical) {
  const RoundTripCase cases[] = {
      {"MODE1/2352", WrapSectors(kIso, Wrap::kMode1Raw)},
      {"MODE2/2352", WrapSectors(kIso, Wrap::kMode2Form1Raw)},
      {"MODE2/2336", WrapSectors(kIso, Wrap::kMode2Form1_2336)},
      {"MODE1/2048", kIso},
  };
  for (const RoundTripCase& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "disc.bin", c.bin);
    WriteBytes(dir / "disc.cue",
               "FILE \"disc.bin\" BINARY\n" + Track(1, c.mode, "    INDEX 01 00:00:00\n"));
    // An earlier disc.iso is already there, so each case also shows that a successful conversion
    // replaces it.
    WriteBytes(dir / "disc.iso", "an earlier ISO");
    RecordingReporter report;
    // The empty second argument puts the output beside the sheet, and a one-track sheet gives
    // disc.iso.
    EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitOk) << c.mode;
    EXPECT_TRUE(ReadBytes(dir / "disc.iso") == kIso) << c.mode;
    EXPECT_TRUE(report.errors.empty() && report.warnings.empty()) << c.mode;
    // After success, the working file next to the ISO must be gone.
    EXPECT_FALSE(fs::exists(dir / "disc.iso.morvenko.part"));
  }
}

// bin2ISO shows each percent on a console, and a copy that the system makes
// of whole 2048-byte sectors then goes a block at a time; with nothing
// shown (output to a file, a collection), the track goes in one step.
TEST(ConvertTest, ACopyThatNobodyWatchesGoesInOneStep) {
  ScratchDir dir;
  // 1300 × 2048 = 2,662,400 bytes.
  const std::string iso = MakeIso(1300);  // 2.5 MiB: three blocks
  WriteBytes(dir / "disc.bin", iso);
  // An unquoted file name and unindented lines: the sheet reader must accept these too.
  WriteBytes(dir / "disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  // The same track is converted twice, once as on a console and once with no progress shown.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "progress shown" : "no progress shown");
    RecordingReporter report;
    report.shows_progress = shown;
    EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitOk) << report.Said();
    // When progress is shown there is a percent after each of the three blocks; when it is not,
    // only the single 99 of the one-step copy.
    const std::vector<int> percents = shown ? std::vector<int>{38, 77, 99} : std::vector<int>{99};
    EXPECT_EQ(report.percents, percents);
    EXPECT_TRUE(ReadBytes(dir / "disc.iso") == iso);
    // Removed so that the next pass writes the ISO where none is.
    fs::remove(dir / "disc.iso");
  }
}

// The header of a WAV file with `sectors` of CD audio, written out by hand.
std::string ExpectedWavHeader(uint32_t sectors) {
  // The data chunk holds all 2352 bytes of each sector; the RIFF size adds the 36 header bytes
  // that follow the RIFF size field. For example, 100 sectors give 235200 and 235236.
  uint32_t data = sectors * 2352, riff = data + 36;
  // Little-endian, lowest byte first, as WAV stores its numbers.
  auto le = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  // A 16-byte fmt chunk: PCM (1), 2 channels, 44100 Hz, 176400 bytes a second (44100 × 4), 4-byte
  // frames, and 16 bits a sample.
  return "RIFF" + le(riff) + "WAVEfmt " + le(16) + std::string("\1\0\2\0", 4) + le(44100) +
         le(176400) + std::string("\4\0\20\0", 4) + "data" + le(data);
}

// Swaps the two bytes of each 16-bit sample, which big-endian (MOTOROLA) audio needs before it
// goes into a little-endian WAV; an odd last byte stays where it is.
std::string Swapped(std::string samples) {
  for (size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
  return samples;
}

// MSF positions count 75 sectors a second: 00:00:40 is sector 40, 00:02:40 is 190 and 00:03:65 is
// 290, in a BIN of 40 + 300 = 340 sectors.
TEST(ConvertTest, MixedDiscInOneBin) {
  ScratchDir dir;
  // Track 1: 40 data sectors. Track 2: a 150-sector pregap from sector 40,
  // then 100 sectors. Track 3: 50 sectors.
  const std::string data = WrapSectors(kIso, Wrap::kMode1Raw);
  const std::string audio = PatternBytes(300 * 2352, 99);
  WriteBytes(dir / "mixed.bin", data + audio);
  WriteBytes(dir / "mixed.cue", "FILE \"mixed.bin\" BINARY\n" +
                                    Track(1, "MODE1/2352", "INDEX 01 00:00:00\n") +
                                    Track(2, "AUDIO", "INDEX 00 00:00:40\nINDEX 01 00:02:40\n") +
                                    Track(3, "AUDIO", "INDEX 01 00:03:65\n"));
  RecordingReporter report;
  ASSERT_EQ(ConvertImage(dir / "mixed.cue", "", report), kExitOk) << report.Said();

  // Track 1 ends at sector 40, where track 2's INDEX 00 is, and not at 190.
  EXPECT_TRUE(ReadBytes(dir / "mixed-01.iso") == kIso) << "the ISO must stop at INDEX 00";
  std::string track2 = ReadBytes(dir / "mixed-02.wav");
  EXPECT_EQ(track2.substr(0, 44), ExpectedWavHeader(100));
  // The WAV skips the 150 pregap sectors, so it holds audio sectors 150 to 249.
  EXPECT_TRUE(track2.substr(44) == audio.substr(150 * 2352, 100 * 2352));
  std::string track3 = ReadBytes(dir / "mixed-03.wav");
  EXPECT_EQ(track3.substr(0, 44), ExpectedWavHeader(50));
  // Track 3 runs from sector 290 to the end of the BIN, which is audio sectors 250 to 299.
  EXPECT_TRUE(track3.substr(44) == audio.substr(250 * 2352));
  // One done entry for each of the three outputs.
  EXPECT_EQ(report.done.size(), 3u) << report.Said();
}

// Each track is in its own file, so INDEX positions count from the start of that file.
TEST(ConvertTest, OneBinPerTrackWithMotorolaAudio) {
  ScratchDir dir;
  const std::string audio = PatternBytes(200 * 2352, 5);
  WriteBytes(dir / "t1.bin", WrapSectors(kIso, Wrap::kMode2Form1Raw));
  WriteBytes(dir / "t2.bin", audio);
  WriteBytes(dir / "disc.cue", "FILE \"t1.bin\" BINARY\n" +
                                   Track(1, "MODE2/2352", "INDEX 01 00:00:00\n") +
                                   "FILE \"t2.bin\" MOTOROLA\n" +
                                   Track(2, "AUDIO", "INDEX 00 00:00:00\nINDEX 01 00:02:00\n"));
  RecordingReporter report;
  ASSERT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitOk) << report.Said();
  EXPECT_TRUE(ReadBytes(dir / "disc-01.iso") == kIso);
  std::string wav = ReadBytes(dir / "disc-02.wav");
  // t2.bin holds 200 sectors; INDEX 01 at 00:02:00 leaves 150 sectors of pregap, so the WAV holds
  // 50.
  EXPECT_EQ(wav.substr(0, 44), ExpectedWavHeader(50));
  // MOTOROLA audio must come out with the bytes of each sample swapped.
  EXPECT_TRUE(wav.substr(44) == Swapped(audio.substr(150 * 2352))) << "samples not swapped";
}

// Form 2 sectors hold 2324 bytes: an ISO image keeps the first 2048 of
// each, so that the file system and the Form 1 files stay whole, and says so.
TEST(ConvertTest, Form2SectorsKeepTheirFirst2048Bytes) {
  // For each wrap, how many of kIso's 40 sectors are in Form 2, which the warning must count.
  const struct {
    Wrap wrap;
    const char* counted;
  } cases[] = {{Wrap::kMode2MixedRaw, "10 of its 40"}, {Wrap::kMode2Form2Raw, "40 of its 40"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "t1.bin", WrapSectors(kIso, c.wrap));
    // A second track, so that the outputs take the -01 and -02 names.
    WriteBytes(dir / "t2.bin", PatternBytes(10 * 2352));
    WriteBytes(dir / "disc.cue",
               "FILE \"t1.bin\" BINARY\n" + Track(1, "MODE2/2352", "INDEX 01 00:00:00\n") +
                   "FILE \"t2.bin\" BINARY\n" + Track(2, "AUDIO", "INDEX 01 00:00:00\n"));
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitOk) << report.Said();
    EXPECT_TRUE(ReadBytes(dir / "disc-01.iso") == kIso);
    EXPECT_TRUE(fs::exists(dir / "disc-02.wav"));
    ASSERT_EQ(report.warnings.size(), 1u) << report.Said();
    EXPECT_EQ(report.warnings[0], (dir / "disc.cue") + " line 2: track 01 has " + c.counted +
                                      " sectors in Mode 2 Form 2 (XA audio or video, 2324 bytes "
                                      "each); the ISO image keeps the first 2048 bytes of each");
  }
}

// Audio kept as WAVE (or MP3) files beside a BINARY data track, as rebuilt
// game discs have it: the data track converts, each other track is said to
// be left as it is, and the names count every track of the sheet.
TEST(ConvertTest, TracksInOtherFilesAreLeftAsTheyAre) {
  ScratchDir dir;
  WriteBytes(dir / "game.bin", WrapSectors(kIso, Wrap::kMode1Raw));
  // Only track 2's WAVE file exists; tracks 3 and 4 name files that are not there, and the
  // conversion must still succeed.
  WriteBytes(dir / "game-02.wav", "RIFF and what follows");
  std::string sheet = "FILE \"game.bin\" BINARY\n" + Track(1, "MODE1/2352", "INDEX 01 00:00:00\n");
  for (int track = 2; track <= 4; ++track) {
    sheet += "FILE \"game-0" + std::to_string(track) + ".wav\" WAVE\n" +
             Track(track, "AUDIO", "INDEX 00 00:00:00\nINDEX 01 00:02:00\n");
  }
  WriteBytes(dir / "game.cue", sheet);
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "game.cue", "", report), kExitOk) << report.Said();
  EXPECT_TRUE(ReadBytes(dir / "game-01.iso") == kIso);
  EXPECT_EQ(ReadBytes(dir / "game-02.wav"), "RIFF and what follows");
  std::vector<std::string> warnings;
  for (int track = 2; track <= 4; ++track) {
    warnings.push_back((dir / "game.cue") + " line " + std::to_string(4 * track - 3) + ": track 0" +
                       std::to_string(track) + " is in 'game-0" + std::to_string(track) +
                       ".wav' (WAVE): left as it is");
  }
  EXPECT_EQ(report.warnings, warnings);
  // Only the ISO is added; game-02.wav keeps its bytes, and no WAV is made for any WAVE track.
  EXPECT_EQ(Listing(dir / ""),
            (std::vector<std::string>{"game-01.iso", "game-02.wav", "game.bin", "game.cue"}));

  // A sheet whose only track is in a WAVE file has nothing to convert, so it is refused.
  WriteBytes(dir / "music.cue",
             "FILE \"game-02.wav\" WAVE\n" + Track(1, "AUDIO", "INDEX 01 00:00:00\n"));
  RecordingReporter music;
  EXPECT_EQ(ConvertImage(dir / "music.cue", "", music), kExitBadInput);
  EXPECT_EQ(music.errors, std::vector<std::string>{(dir / "music.cue") +
                                                   ": none of its tracks is in a BINARY or "
                                                   "MOTOROLA file; there is nothing to convert"});
}

// CD+G: CD audio with 96 bytes of graphics sub-channel in each sector.
TEST(ConvertTest, CdgTrackBecomesItsAudio) {
  ScratchDir dir;
  std::string bin, samples;
  // Each sector is 2352 bytes of audio followed by 96 bytes of sub-channel, 2448 bytes in all;
  // `samples` gathers the audio alone.
  for (int sector = 0; sector < 10; ++sector) {
    std::string audio = PatternBytes(2352, 7 + sector * 2352);
    samples += audio;
    bin += audio + std::string(96, '\x3f');
  }
  WriteBytes(dir / "karaoke.bin", bin);
  WriteBytes(dir / "karaoke.cue",
             "FILE karaoke.bin BINARY\n" + Track(1, "CDG", "INDEX 01 00:00:00\n"));
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "karaoke.cue", "", report), kExitOk) << report.Said();
  // A one-track sheet gives karaoke.wav, holding the audio with the sub-channel dropped.
  EXPECT_TRUE(ReadBytes(dir / "karaoke.wav") == ExpectedWavHeader(10) + samples);
  EXPECT_EQ(report.warnings,
            std::vector<std::string>{(dir / "karaoke.cue") + " line 2: track 01 is CD+G: the WAV "
                                                             "file holds its audio; the graphics "
                                                             "are not kept"});
}

TEST(ConvertTest, TruncatedBinIsReportedAndNothingIsWritten) {
  ScratchDir dir;
  WriteBytes(dir / "disc.bin", WrapSectors(kIso, Wrap::kMode1Raw));  // 40 sectors
  WriteBytes(dir / "disc.cue", "FILE \"disc.bin\" BINARY\n" +
                                   Track(1, "MODE1/2352", "INDEX 01 00:00:00\n") +
                                   Track(2, "AUDIO", "INDEX 01 00:01:25\n"));  // sector 100
  // An earlier output that must survive the refusal.
  WriteBytes(dir / "disc-01.iso", "an earlier ISO");
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitBadInput);
  ASSERT_EQ(report.errors.size(), 1u) << report.Said();
  EXPECT_NE(report.errors[0].find("says: track 01 lacks 60 sectors"), std::string::npos)
      << report.errors[0];
  EXPECT_EQ(ReadBytes(dir / "disc-01.iso"), "an earlier ISO");
  // No output is made for any track.
  EXPECT_FALSE(fs::exists(dir / "disc-02.wav"));
}

TEST(ConvertTest, AnOutputThatIsAnInputIsRefused) {
  ScratchDir dir;
  // The BIN is named disc.iso, which is also the name that the one-track output would take.
  WriteBytes(dir / "disc.iso", kIso);
  WriteBytes(dir / "disc.cue",
             "FILE \"disc.iso\" BINARY\n" + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"));
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitBadInput);
  ASSERT_EQ(report.errors.size(), 1u) << report.Said();
  EXPECT_NE(report.errors[0].find("would be the input"), std::string::npos) << report.errors[0];
  // The input keeps its bytes.
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") == kIso);
}

// One sheet that must be refused: the BIN and sheet to write, the exit status, and how the only
// error must begin.
struct RefusalCase {
  const char* name;
  std::string bin;
  std::string cue;
  int status;
  std::string error;  // what the one error says, after "disc.cue "
};

// Sheets whose tracks hold nothing, and outputs that must stay as they are:
// an error that names why, and nothing written.
TEST(ConvertTest, RefusesWithoutWritingAnything) {
  const std::string raw = WrapSectors(kIso, Wrap::kMode1Raw);  // 40 sectors
  const std::string head = "FILE \"disc.bin\" BINARY\n";
  // EmptyBin and OneByteBin hold less than one 2048-byte sector; TrackAtTheEnd starts track 2 at
  // sector 40, the end of the BIN; TwoTracksAtOnePlace leaves track 1 no sectors before track 2;
  // TheSheetItself names disc.cue as its BIN.
  const RefusalCase cases[] = {
      {"EmptyBin", "", head + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"), kExitBadInput,
       "line 2: track 01 has no sectors in "},
      {"OneByteBin", "x", head + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"), kExitBadInput,
       "line 2: track 01 has no sectors in "},
      {"TrackAtTheEnd", raw,
       head + Track(1, "MODE1/2352", "INDEX 01 00:00:00\n") +
           Track(2, "AUDIO", "INDEX 01 00:00:40\n"),
       kExitBadInput, "line 4: track 02 has no sectors in "},
      {"TwoTracksAtOnePlace", raw,
       head + Track(1, "MODE1/2352", "INDEX 01 00:00:00\n") +
           Track(2, "AUDIO", "INDEX 01 00:00:00\n"),
       kExitBadInput, "line 2: track 01 has no sectors in "},
      {"TheSheetItself", raw,
       "FILE \"disc.cue\" BINARY\n" + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"), kExitBadInput,
       "line 1: FILE names the CUE sheet itself"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / "disc.bin", c.bin);
    WriteBytes(dir / "disc.cue", c.cue);
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), c.status);
    ASSERT_EQ(report.errors.size(), 1u) << report.Said();
    // rfind from position 0 returns 0 only when the error begins with the sheet's path, a space
    // and `error`.
    EXPECT_EQ(report.errors[0].rfind((dir / "disc.cue") + " " + c.error, 0), 0u) << report.Said();
    // Only the two inputs are left in the folder.
    EXPECT_EQ(Listing(dir / ""), (std::vector<std::string>{"disc.bin", "disc.cue"}));
  }
}

TEST(ConvertTest, AReadOnlyIsoIsLeftAsItIs) {
  ScratchDir dir;
  WriteBytes(dir / "r.bin", kIso);
  WriteBytes(dir / "r.cue", "FILE r.bin BINARY\n" + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"));
  WriteBytes(dir / "r.iso", "keep me");
  // Removing every write bit makes r.iso read-only during the conversion.
  fs::permissions(dir / "r.iso",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "r.cue", "", report), kExitBadInput);
  EXPECT_EQ(report.errors,
            std::vector<std::string>{(dir / "r.iso") + " is read-only; it was left as it is"});
  EXPECT_EQ(ReadBytes(dir / "r.iso"), "keep me");
}

TEST(ConvertTest, SaysDoneOnlyOnceTheOutputIsInPlace) {
  ScratchDir dir;
  WriteBytes(dir / "disc.bin", kIso);
  WriteBytes(dir / "disc.cue",
             "FILE disc.bin BINARY\n" + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"));
  fs::create_directories(dir / "disc.iso");  // a folder takes the name: the rename fails
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitIoFailure);
  ASSERT_EQ(report.errors.size(), 1u) << report.Said();
  EXPECT_EQ(report.errors[0].rfind("cannot put " + (dir / "disc.iso") + " in place: ", 0), 0u)
      << report.Said();
  // The failed rename means no done entry is recorded.
  EXPECT_EQ(report.done, std::vector<std::string>{});
  // Only the inputs and the folder remain; no working file is left behind.
  EXPECT_EQ(Listing(dir / ""), (std::vector<std::string>{"disc.bin", "disc.cue", "disc.iso"}));
}

TEST(ConvertTest, AnOutputFolderThatIsAFileIsSaidSo) {
  ScratchDir dir;
  WriteBytes(dir / "disc.bin", kIso);
  WriteBytes(dir / "disc.cue",
             "FILE disc.bin BINARY\n" + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"));
  RecordingReporter report;
  // The output folder argument names the BIN, which is a file.
  EXPECT_EQ(ConvertImage(dir / "disc.cue", dir / "disc.bin", report), kExitBadInput);
  EXPECT_EQ(report.errors, std::vector<std::string>{(dir / "disc.bin") + " is not a folder"});
}

TEST(ConvertTest, FindsFilesNamedLooselyAndWritesToAnotherFolder) {
  ScratchDir dir;
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "sub");
  // The sheet writes sub/data.bin with a forward slash, while the file is made with the platform's
  // separator.
  WriteBytes(dir / "sub" + std::string(1, kPathSeparator) + "data.bin", kIso);
  WriteBytes(dir / "audio.bin", PatternBytes(4 * 2352));
  WriteBytes(dir / "disc.cue", "FILE \"sub/data.bin\" BINARY\n" +
                                   Track(1, "MODE1/2048", "INDEX 01 00:00:00\n") +
                                   "FILE \"C:\\old rips\\AUDIO.BIN\" BINARY\n" +
                                   Track(2, "AUDIO", "INDEX 01 00:00:00\n"));
  RecordingReporter report;
  // The outputs go into the out folder, not beside the sheet.
  ASSERT_EQ(ConvertImage(dir / "disc.cue", dir / "out", report), kExitOk) << report.Said();
  EXPECT_TRUE(ReadBytes(dir / "out" + std::string(1, kPathSeparator) + "disc-01.iso") == kIso);
  EXPECT_TRUE(fs::exists(dir / "out" + std::string(1, kPathSeparator) + "disc-02.wav"));
  ASSERT_EQ(report.warnings.size(), 1u) << report.Said();
  EXPECT_NE(report.warnings[0].find("line 4: C:\\old rips\\AUDIO.BIN not found; using "),
            std::string::npos)
      << report.warnings[0];
}

// Sheets in UTF-8, with a byte-order mark or without, and in code page 1252
// as older Windows rippers wrote them. A name not found as read is tried as
// its bytes read in the other encoding, which is said.
TEST(ConvertTest, SheetsInEitherEncoding) {
  const std::string track = Track(1, "MODE1/2048", "INDEX 01 00:00:00\n");
  // In each case the BIN on disk is named `bin`; `not_found` is empty when the name as read is
  // found at once and no warning is expected.
  const struct {
    const char* what;
    std::string cue;
    std::string sheet;
    std::string bin;        // the name on disk
    std::string not_found;  // the name as read, when the other reading found the BIN
  } cases[] = {
      {"UTF-8", "Grüße.cue", "FILE \"Grüße.bin\" BINARY\n", "Grüße.bin", ""},
      {"UTF-8 with a byte-order mark", "Grüße.cue",
       "\xEF\xBB\xBF"
       "FILE \"Grüße.bin\" BINARY\n",
       "Grüße.bin", ""},
      {"1252", "Grüße.cue",
       "FILE \"Gr\xFC\xDF"
       "e.bin\" BINARY\n",
       "Grüße.bin", ""},
      {"Japanese", "ディスク.cue", "FILE ディスク.bin BINARY\n", "ディスク.bin", ""},
      {"1252 but for a name in UTF-8", "mixed.cue",
       "TITLE \"Caf\xE9\"\nFILE \"Grüße.bin\" BINARY\n", "Grüße.bin", "GrÃ¼ÃŸe.bin"},
      {"UTF-8 naming a file whose name was misread", "misread.cue", "FILE \"Grüße.bin\" BINARY\n",
       "GrÃ¼ÃŸe.bin", "Grüße.bin"},
#ifndef _WIN32
      {"1252 naming a file by its 1252 bytes", "bytes.cue",
       "FILE \"Gr\xFC\xDF"
       "e.bin\" BINARY\n",
       "Gr\xFC\xDF"
       "e.bin",
       "Grüße.bin"},
#endif
  };
  // In the mixed case the TITLE byte makes the sheet read as 1252, so the UTF-8 name is misread
  // first. In the misread case the disk holds the name that misreading gives. The last case runs
  // only off Windows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBytes(dir / c.bin, kIso);
    WriteBytes(dir / c.cue, c.sheet + track);
    RecordingReporter report;
    ASSERT_EQ(ConvertImage(dir / c.cue, "", report), kExitOk) << report.Said();
    // The ISO takes the sheet's name without ".cue": Grüße.cue gives Grüße.iso.
    EXPECT_TRUE(ReadBytes(dir / (c.cue.substr(0, c.cue.size() - 4) + ".iso")) == kIso);
    std::vector<std::string> warnings;
    if (!c.not_found.empty()) {
      const std::string line = std::to_string(c.sheet.find("TITLE") == 0 ? 2 : 1);
      warnings.push_back((dir / c.cue) + " line " + line + ": " + c.not_found +
                         " not found; using " + (dir / c.bin));
    }
    EXPECT_EQ(report.warnings, warnings);
  }
}

// What a sheet in 1252 names is said in the program's own text.
TEST(ConvertTest, AMissingFileIsNamedAsTheSheetMeantIt) {
  ScratchDir dir;
  // The sheet names the BIN in 1252 bytes, and no BIN is written.
  WriteBytes(dir / "disc.cue",
             "FILE \"Gr\xFC\xDF"
             "e.bin\" BINARY\n" +
                 Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"));
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitBadInput);
  // The error shows the name as UTF-8 text, not as the bytes in the sheet.
  EXPECT_EQ(report.errors,
            std::vector<std::string>{(dir / "disc.cue") + " line 1: cannot find Grüße.bin"});
}

TEST(ConvertTest, SparseBinBeyondFourGiB) {
  ScratchDir dir;
  // 2^32 / 2048 + 3 = 2,097,155 sectors, so the image ends 6144 bytes past 4 GiB, and its size and
  // offsets need more than 32 bits.
  const uint64_t sectors = (uint64_t{1} << 32) / 2048 + 3;
  const std::string last = PatternBytes(2048, 77);
  {
    // Only the last sector is written, at offset (sectors − 1) × 2048, and nothing before it. The
    // inner scope ends `bin` before the conversion reads the file.
    File bin;
    ASSERT_EQ(bin.CreateNew(dir / "dvd.bin"), File::Created::kYes) << SystemErrorText();
    ASSERT_TRUE(bin.SeekTo((sectors - 1) * 2048));
    ASSERT_TRUE(bin.Write(last.data(), last.size())) << SystemErrorText();
  }
  WriteBytes(dir / "dvd.cue",
             "FILE \"dvd.bin\" BINARY\n" + Track(1, "MODE1/2048", "INDEX 01 00:00:00\n"));
  RecordingReporter report;
  ASSERT_EQ(ConvertImage(dir / "dvd.cue", "", report), kExitOk) << report.Said();
  File iso;
  uint64_t size = 0;
  ASSERT_EQ(iso.OpenForReading(dir / "dvd.iso"), File::Opened::kYes);
  ASSERT_TRUE(iso.Size(&size));
  EXPECT_EQ(size, sectors * 2048);
  std::string tail(2048, '\0');
  size_t delivered = 0;
  // The last 2048 bytes of the ISO must be the sector written above.
  ASSERT_TRUE(iso.ReadAt(size - 2048, &tail[0], tail.size(), &delivered));
  EXPECT_TRUE(tail == last);
  EXPECT_EQ(report.warnings.size(), 1u)
      << "an image without a file system is said" << report.Said();
}

#ifndef _WIN32
// Tracks of whole 2048-byte sectors, copied by the kernel (the BIN and the
// ISO on one file system) and through the buffer (the BIN on another: the
// system refuses): the same ISO, nothing said.
TEST(ConvertTest, TheKernelsCopyAndTheBufferedOneMakeTheSameIso) {
  const std::string iso = MakeIso(1300);
  for (const char* mode : {"MODE1/2048", "MODE2/2048"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    // A folder on another file system; Unusable returns a reason when the folder cannot be used,
    // and the test then skips.
    OtherFileSystemDir shm;
    const std::string why = shm.Unusable(dir / "");
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string sheet =
        "FILE \"disc.bin\" BINARY\n" + Track(1, mode, "    INDEX 01 00:00:00\n");
    WriteBytes(dir / "disc.bin", iso);
    WriteBytes(dir / "disc.cue", sheet);
    WriteBytes(shm / "disc.bin", iso);
    WriteBytes(shm / "disc.cue", sheet);
    fs::create_directories(dir / "out");
    RecordingReporter here, there;
    // BIN and ISO are in one folder, on one file system.
    ASSERT_EQ(ConvertImage(dir / "disc.cue", "", here), kExitOk) << here.Said();
    // BIN on the other file system, with the output written into dir/out.
    ASSERT_EQ(ConvertImage(shm / "disc.cue", dir / "out", there), kExitOk) << there.Said();
    EXPECT_TRUE(ReadBytes(dir / "disc.iso") == iso);
    EXPECT_TRUE(ReadBytes(dir / "out/disc.iso") == iso);
    EXPECT_TRUE(here.errors.empty() && here.warnings.empty()) << here.Said();
    EXPECT_TRUE(there.errors.empty() && there.warnings.empty()) << there.Said();
  }
}
#endif

// Run by write_fault.sh, which makes a 5 MB source and then limits the size
// of any file this process writes, so that writing the ISO fails partway:
// written from raw sectors, and from whole 2048-byte sectors, which the
// kernel copies on Linux (the limit stops it as it stops a write, and it is
// said so).
TEST(ConvertWriteFault, FailedWriteLeavesTheEarlierIso) {
  // write_fault.sh sets this to the path of its source; when it is unset, the test skips.
  const char* source = std::getenv("MORVENKO_WRITE_FAULT_SOURCE");
  if (source == nullptr) GTEST_SKIP() << "needs the file-size limit of write_fault.sh";
  // The folder is the source path up to "disc.nrg"; both sheets and their ISOs go there.
  const std::string folder = std::string(source).substr(0, std::string(source).find("disc.nrg"));
  const struct {
    const char* base;
    const char* mode;
  } cases[] = {{"disc", "MODE1/2352"}, {"cooked", "MODE1/2048"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string base = folder + c.base;
    // Each sheet reads disc.nrg as a plain BINARY track, raw in one case and cooked in the other.
    WriteBytes(base + ".cue",
               std::string("FILE disc.nrg BINARY\nTRACK 01 ") + c.mode + "\nINDEX 01 00:00:00\n");
    WriteBytes(base + ".iso", "an earlier ISO");
    RecordingReporter report;
    // The size limit makes writing the ISO fail, which is an I/O failure rather than bad input.
    EXPECT_EQ(ConvertImage(base + ".cue", "", report), kExitIoFailure);
    ASSERT_FALSE(report.errors.empty());
    // The last error names the ISO that could not be written.
    EXPECT_EQ(report.errors.back().rfind("cannot write " + base + ".iso: ", 0), 0u)
        << report.errors.back();
    EXPECT_EQ(ReadBytes(base + ".iso"), "an earlier ISO");
    // The working file is removed after the failure.
    EXPECT_FALSE(fs::exists(base + ".iso.morvenko.part"));
  }
}

}  // namespace
