/*
 * Tests the CUE sheet parser and the MSF time helpers. Table-driven cases pass sheet text to
 * ParseCueSheet. The resulting CueSheet is reduced to one string per track by Tracks. Its
 * warnings, or the parse error, become "name line N: message" text through CueMessageText, and
 * both are compared with expected lists. One test checks the catalog, ISRC and flag fields,
 * another runs sheets the parser must reject, and the last round-trips MSF strings through
 * ParseMsf and MsfText.
 */
#include "disc/cue_sheet.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"

namespace {

// "disc.cue line 7: <message>", as bin2ISO says it.
std::string CueMessageText(const std::string& cue_name, const CueMessage& message) {
  // A line number of 0 or less drops the " line N" part, as in "disc.cue: no FILE entry". The
  // message goes through Shown, and the expected warning for the escape byte in "TR\x1b[2JCK"
  // spells it as "\x1B".
  return cue_name + (message.line > 0 ? " line " + std::to_string(message.line) : "") + ": " +
         Shown(message.message);
}

// One track as "file:number:mode:index0:index1", and "@session" after a
// first session, to compare sheets at a glance.
std::vector<std::string> Tracks(const CueSheet& sheet) {
  std::vector<std::string> tracks;
  for (const CueFile& file : sheet.files) {
    for (const CueTrack& track : file.tracks) {
      // A raw file gets no type tag, except "(M)" when it is big-endian, as a MOTOROLA file is in
      // the cases. Any other file shows its type in parentheses, e.g. "track 02.wav(WAVE)".
      const std::string type = file.raw ? (file.big_endian ? "(M)" : "") : "(" + file.type + ")";
      // Index values are frames, and -1 stands where a track has no INDEX 00. For example, INDEX
      // 00 10:00:00 gives 10*60*75 = 45000, and INDEX 01 10:02:00 gives 45150.
      tracks.push_back(file.name + type + ":" + std::to_string(track.number) + ":" +
                       FormatOf(track.mode).name + ":" + std::to_string(track.index0) + ":" +
                       std::to_string(track.index1) +
                       (track.session > 1 ? "@" + std::to_string(track.session) : ""));
    }
  }
  return tracks;
}

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<std::string> tracks;
  // Defaults to empty, so a case that lists no warnings requires the parser to emit none at all.
  std::vector<std::string> warnings = {};
};

// clang-format off
const ParseCase kParseCases[] = {
    {"Plain", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
     {"disc.bin:1:MODE1/2352:-1:0"}},
    {"AnyCaseCrlfNoFinalNewline", "file disc.bin binary\r\ntrack 1 mode2/2352\r\nindex 1 00:00:00",
     {"disc.bin:1:MODE2/2352:-1:0"}},
    {"ByteOrderMarkAndIgnoredCommands",
     "\xEF\xBB\xBFREM made by a ripper\nCATALOG 0000000000000\nTITLE \"A disc\"\nPERFORMER x\n"
     "SONGWRITER y\nCDTEXTFILE \"d.cdt\"\nFILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nFLAGS DCP\n"
     "ISRC USABC1234567\nPREGAP 00:02:00\nINDEX 01 00:00:00\nPOSTGAP 00:02:00\n",
     {"d.bin:1:AUDIO:-1:0"}},
    {"BareNameWithBlanksAndSlashes", "FILE sub dir/my disc.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
     {"sub dir/my disc.bin:1:MODE1/2048:-1:0"}},
    {"MixedDiscWithPregap",
     "FILE \"mixed.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
     " TRACK 02 AUDIO\n  INDEX 00 10:00:00\n  INDEX 01 10:02:00\n TRACK 03 AUDIO\n  INDEX 01 12:00:74\n",
     {"mixed.bin:1:MODE1/2352:-1:0", "mixed.bin:2:AUDIO:45000:45150", "mixed.bin:3:AUDIO:-1:54074"}},
    {"OneFilePerTrackAndMotorola",
     "FILE \"t1.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n"
     "FILE \"t2.bin\" MOTOROLA\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\nINDEX 02 00:03:00\n",
     {"t1.bin:1:MODE2/2336:-1:0", "t2.bin(M):2:AUDIO:0:150"}},
    {"EveryMode",
     "FILE a BINARY\nTRACK 1 MODE1/2048\nINDEX 1 00:00:00\nTRACK 2 MODE2/2048\nINDEX 1 00:00:01\n"
     "TRACK 3 CDI/2336\nINDEX 1 00:00:02\nTRACK 4 CDI/2352\nINDEX 1 00:00:03\nTRACK 5 CDG\nINDEX 1 00:00:04\n",
     {"a:1:MODE1/2048:-1:0", "a:2:MODE2/2048:-1:1", "a:3:CDI/2336:-1:2", "a:4:CDI/2352:-1:3", "a:5:CDG:-1:4"}},
    {"AudioInWaveFiles",
     "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
     "FILE \"track 02.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nFILE t3.mp3 MP3\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
     {"game.bin:1:MODE1/2352:-1:0", "track 02.wav(WAVE):2:AUDIO:-1:0", "t3.mp3(MP3):3:AUDIO:-1:0"}},
    {"UnknownCommandsAtTheTopAndInATrack",
     "MCN 0724384960650\nFILE d.bin BINARY\nTRACK 01 AUDIO\nDISCNUMBER 1\nINDEX 01 00:00:00\nTR\x1b[2JCK 02\n",
     {"d.bin:1:AUDIO:-1:0"},
     {"disc.cue line 1: unknown command 'MCN' ignored", "disc.cue line 4: unknown command 'DISCNUMBER' ignored",
      "disc.cue line 6: unknown command 'TR\\x1B[2JCK' ignored"}},
    {"Sessions",
     "REM SESSION 01\nFILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
     "REM SESSION 02\nFILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n"
     "REM SESSION 01\nREM SESSION two\nTRACK 03 MODE2/2352\nINDEX 01 00:01:00\n",
     {"a.bin:1:AUDIO:-1:0", "b.bin:2:MODE2/2352:-1:0@2", "b.bin:3:MODE2/2352:-1:75@2"},
     {"disc.cue line 9: REM SESSION needs a number that goes up from 01; line ignored",
      "disc.cue line 10: REM SESSION needs a number that goes up from 01; line ignored"}},
};
// clang-format on

TEST(CueSheetTest, ParsesSheetsAsRipsWriteThem) {
  // In the Sessions case, a REM SESSION that goes back to 01, or that says "two", is warned and
  // ignored. Track 3 therefore stays in session 2, and its 00:01:00 becomes frame 75.
  for (const ParseCase& c : kParseCases) {
    CueSheet sheet;
    CueMessage error;
    // ASSERT stops the whole test at the first case that fails to parse. The error is named "x"
    // here, since only its message matters.
    ASSERT_TRUE(ParseCueSheet(c.text, &sheet, &error))
        << c.name << ": " << CueMessageText("x", error);
    EXPECT_EQ(Tracks(sheet), c.tracks) << c.name;
    std::vector<std::string> warnings;
    for (const CueMessage& warning : sheet.warnings) {
      warnings.push_back(CueMessageText("disc.cue", warning));
    }
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

// What a disc says of itself places no byte: kept where it is well-formed,
// a warning where not.
TEST(CueSheetTest, KeepsCatalogIsrcAndFlags) {
  const char* text =
      "CATALOG 0724384960650\nISRC USABC1234567\nFILE d.bin BINARY\nTRACK 01 AUDIO\n"
      "FLAGS DCP PRE SCMS\nisrc usabc1234567\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nFLAGS 4CH XYZ\n"
      "ISRC US-ABC-12-34567\nINDEX 01 00:01:00\nCATALOG 123\n";
  CueSheet sheet;
  CueMessage error;
  ASSERT_TRUE(ParseCueSheet(text, &sheet, &error)) << error.message;
  EXPECT_EQ(sheet.catalog, "0724384960650");
  const std::vector<CueTrack>& tracks = sheet.files[0].tracks;
  EXPECT_EQ(tracks[0].isrc, "USABC1234567");
  // SCMS on track 1's FLAGS line adds no bit here and raises no warning.
  EXPECT_EQ(tracks[0].flags, kFlagCopyPermitted | kFlagPreEmphasis);
  EXPECT_EQ(tracks[1].isrc, "");
  EXPECT_EQ(tracks[1].flags, 0u);
  std::vector<std::string> warnings;
  for (const CueMessage& warning : sheet.warnings) {
    warnings.push_back(CueMessageText("disc.cue", warning));
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "disc.cue line 2: ISRC outside a TRACK; line ignored",
                          "disc.cue line 9: unknown flag 'XYZ'; line ignored",
                          "disc.cue line 10: ISRC needs 12 letters and digits; line ignored",
                          "disc.cue line 12: CATALOG needs 13 digits; line ignored",
                      }));
}

// A std::string rather than a char pointer, so the "s" literal can keep the NUL inside the FILE
// name instead of ending the text there.
struct ErrorCase {
  std::string text;
  const char* error;
};

using namespace std::string_literals;

// clang-format off
const ErrorCase kErrorCases[] = {
    {"FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nREM\n\nREM\nTRACK 02 MODE3/2352\n",
     "disc.cue line 7: unknown track mode 'MODE3/2352'"},
    {"TRACK 01 AUDIO\n", "disc.cue line 1: TRACK before any FILE"},
    {"FILE d.bin BINARY\nINDEX 01 00:00:00\n", "disc.cue line 2: INDEX outside a TRACK"},
    {"FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "disc.cue line 3: bad time '00:60:00'"},
    {"FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "disc.cue line 3: bad time '00:00:75'"},
    {"FILE d.bin BINARY\nTRACK 01 AUDIO\n", "disc.cue line 2: track 1 has no INDEX 01"},
    {"FILE d.bin BINARY\n", "disc.cue line 1: FILE 'd.bin' has no TRACK"},
    {"REM nothing\n", "disc.cue: no FILE entry"},
    {"", "disc.cue: no FILE entry"},
    {"FILE d.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n", "disc.cue line 4: track numbers must go up"},
    {"FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 01:00:00\nTRACK 02 AUDIO\nINDEX 01 00:30:00\n",
     "disc.cue line 5: track starts before the track before it"},
    {"CD_ROM\n\nTRACK MODE1\nDATAFILE \"d.bin\"\n", "disc.cue: this is a cdrdao TOC file, not a CUE sheet"},
    {"// written by cdrdao\nCD_DA\n", "disc.cue: this is a cdrdao TOC file, not a CUE sheet"},
    {"FILE \"disc.bin\0evil\" BINARY\n"s, "disc.cue line 1: the FILE name holds a NUL byte"},
};
// clang-format on

TEST(CueSheetTest, ErrorsNameTheLineAndTheText) {
  for (const ErrorCase& c : kErrorCases) {
    CueSheet sheet;
    CueMessage error;
    // EXPECT rather than ASSERT, so every case runs even after one fails. The streamed text names
    // the failing sheet.
    EXPECT_FALSE(ParseCueSheet(c.text, &sheet, &error)) << c.text;
    EXPECT_EQ(CueMessageText("disc.cue", error), c.error);
  }
}

TEST(SectorTest, MsfTimes) {
  uint64_t frames = 0;
  EXPECT_TRUE(ParseMsf("79:59:74", &frames));
  // 79*4500 + 59*75 + 74 = 359999 frames, where 4500 is frames per minute (75 per second times
  // 60).
  EXPECT_EQ(frames, 79u * 60 * 75 + 59 * 75 + 74);
  EXPECT_EQ(MsfText(frames), "79:59:74");
  EXPECT_EQ(MsfText(150), "00:02:00");
  // Minutes are not capped at two digits: 450000 frames prints as "100:00:00".
  EXPECT_EQ(MsfText(100 * 60 * 75), "100:00:00");
  // Rejected forms: empty, only two fields, a letter, a minus sign, an empty field, and four
  // fields.
  for (const char* bad : {"", "1:2", "a:00:00", "00:00:-1", "00::00", "00:00:00:00"}) {
    EXPECT_FALSE(ParseMsf(bad, &frames)) << bad;
  }
}

}  // namespace
