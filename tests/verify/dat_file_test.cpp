/*
 * Tests DatFile on files written into a scratch folder. It covers reading Logiqx XML and
 * ClrMamePro text into games and their roms, and giving a one-sentence reason when a file is no
 * DAT. It also covers matching the files of a disc image to a game, and writing rom lines with
 * DatLine that read back unchanged. The helpers build XML whose rom lines come from DatLine and
 * save it as test.dat. What was read is then described as one line per game, so each check
 * compares a single string.
 */
#include "verify/dat_file.h"

#include <gtest/gtest.h>

#include "convert/recording_reporter.h"
#include "support/scratch.h"

namespace {

// Checksums that stand for a file's: every digit `digit`, so that files of
// different digits differ in every checksum.
Digests Fake(uint64_t size, char digit) {
  // Every checksum is one digit repeated. For example, Fake(100, '1') gives crc32 "11111111", 32
  // ones for md5 and 40 ones for sha1. Two files match only if their digits are the same, not just
  // their sizes.
  Digests digests;
  digests.size = size;
  digests.crc32 = std::string(8, digit);
  digests.md5 = std::string(32, digit);
  digests.sha1 = std::string(40, digit);
  return digests;
}

struct Rom {
  std::string name;
  Digests digests;
};

// A game's element, its roms written by DatLine.
std::string Game(const std::string& name, const std::vector<Rom>& roms) {
  // Each game gets a description equal to its name.
  std::string game =
      "  <game name=\"" + name + "\">\n    <description>" + name + "</description>\n";
  for (const Rom& rom : roms) game += "    " + DatLine(rom.name, rom.digests) + "\n";
  return game + "  </game>\n";
}

std::string Dat(const std::string& games) {
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
         "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
         "<datafile>\n  <header>\n    <name>Test</name>\n  </header>\n" +
         games + "</datafile>\n";
}

// Reads `xml` as a DAT file named test.dat; the ExitCode.
int ReadDat(const std::string& xml, DatFile* dat, RecordingReporter* report) {
  // The scratch folder is removed when this function returns, so the file is read before then.
  ScratchDir scratch;
  const std::string path = scratch / "test.dat";
  WriteBytes(path, xml);
  std::string problem;
  // The exit code comes from ReportRead, which is given both the read's result and the problem
  // text.
  return ReportRead(dat->Read(path, &problem), problem, *report);
}

// The games and roms read, one line each: "game: rom size crc md5 sha1",
// "-" for what is not there.
std::string Described(const DatFile& dat) {
  auto or_dash = [](const std::string& text) { return text.empty() ? "-" : text; };
  std::string described;
  for (const DatGame& game : dat.games()) {
    described += "[" + game.name + "]";
    for (const DatRom& rom : game.roms) {
      // A rom without a usable size shows "-" in place of its size.
      described += " {" + rom.name + " " + (rom.has_size ? std::to_string(rom.size) : "-") + " " +
                   or_dash(rom.crc32) + " " + or_dash(rom.md5) + " " + or_dash(rom.sha1) + "}";
    }
    described += "\n";
  }
  return described;
}

}  // namespace

TEST(DatFile, ReadsGamesMachinesAndTheirRoms) {
  const std::string md5(32, 'a'), sha1(40, 'B');
  // The expected results pin down several rules. Entities are decoded, and crc, md5 and sha1 are
  // lowercased. A short crc such as "abcd" is padded to "0000abcd", and a size like "12x" is
  // dropped. A rom with no name keeps an empty name. The disk element is ignored. The rom of the
  // game nested inside a game is counted as the outer game's. A rom outside any game is ignored,
  // and a machine is read just like a game. The largest 64-bit size is kept, and a game with no
  // name is kept with an empty name.
  const std::string xml =
      Dat("  <game name=\"Tom &amp; Jerry &quot;&lt;1&gt;&quot; \xC3\xA9t\xC3\xA9\">\n"
          "    <rom name=\"a &amp; b.bin\" size=\"2352\" crc=\"0000ABCD\" md5=\"" +
          md5 + "\" sha1=\"" + sha1 +
          "\"/>\n"
          "    <rom name=\"short crc.bin\" size=\"7\" crc=\"abcd\"/>\n"
          "    <rom name=\"no size.bin\" crc=\"12345678\"/>\n"
          "    <rom name=\"bad size.bin\" size=\"12x\" crc=\"12345678\"/>\n"
          "    <rom size=\"1\" sha1=\"" +
          sha1 +
          "\"/>\n"
          "    <disk name=\"not a rom\" sha1=\"" +
          sha1 +
          "\"/>\n"
          "    <game name=\"within a game\"><rom name=\"inner.bin\" size=\"3\"/></game>\n"
          "  </game>\n"
          "  <rom name=\"outside.bin\" size=\"4\"/>\n"
          "  <machine name=\"A Machine\"><rom name=\"m.rom\" size=\"18446744073709551615\" "
          "crc=\"ffffffff\"/></machine>\n"
          "  <game><rom name=\"nameless game.bin\" size=\"0\" crc=\"00000000\"/></game>\n");
  DatFile dat;
  RecordingReporter report;
  ASSERT_EQ(ReadDat(xml, &dat, &report), kExitOk) << report.Said();
  EXPECT_EQ(Described(dat),
            "[Tom & Jerry \"<1>\" \xC3\xA9t\xC3\xA9]"
            " {a & b.bin 2352 0000abcd " +
                md5 + " " + std::string(40, 'b') +
                "}"
                " {short crc.bin 7 0000abcd - -}"
                " {no size.bin - 12345678 - -}"
                " {bad size.bin - 12345678 - -}"
                " { 1 - - " +
                std::string(40, 'b') +
                "}"
                " {inner.bin 3 - - -}\n"
                "[A Machine] {m.rom 18446744073709551615 ffffffff - -}\n"
                "[] {nameless game.bin 0 00000000 - -}\n");
}

// The ClrMamePro text must give exactly the same games and roms as the XML. In it, the clrmamepro
// header, the region, serial and flags keys, the nested sample block and the resource block all
// leave no trace.
TEST(DatFile, ReadsClrMameProTextAsItReadsXml) {
  const std::string md5(32, 'A'), sha1(40, 'B');
  const std::string xml =
      Dat("  <game name=\"Title (USA)\">\n"
          "    <description>Title (USA)</description>\n"
          "    <rom name=\"Title (USA).cue\" size=\"100\" crc=\"0000ABCD\" md5=\"" +
          md5 + "\" sha1=\"" + sha1 +
          "\"/>\n"
          "    <rom name=\"Title (USA) (Track 1).bin\" size=\"2352\" crc=\"abcd\"/>\n"
          "  </game>\n"
          "  <machine name=\"m\"><rom name=\"m.rom\" size=\"1\" crc=\"FFFFFFFF\"/></machine>\n");
  // Keys and blocks it does not use, a quoted ')' and a UTF-8 byte-order mark
  // change nothing.
  const std::string text =
      "\xEF\xBB\xBF"
      "clrmamepro (\n\tname \"Test\"\n\tversion 20200101\n\tcomment \"a ) and a (\"\n)\n\n"
      "game (\n\tname \"Title (USA)\"\n\tdescription \"Title (USA)\"\n\tregion \"USA\"\n"
      "\tserial \"SLUS-00001\"\n"
      "\trom ( name \"Title (USA).cue\" size 100 crc 0000ABCD md5 " +
      md5 + " sha1 " + sha1 +
      " )\n"
      "\trom ( name \"Title (USA) (Track 1).bin\" size 2352 crc abcd flags verified )\n"
      "\tsample ( name x ( nested ) )\n"
      ")\n"
      "resource ( name bios rom ( name bios.bin size 9 crc 12345678 ) )\n"
      "machine ( name m rom ( name m.rom size 1 crc FFFFFFFF ) )\n";
  // The uppercase md5 'A' and sha1 'B' come out lowercase, and the crc "abcd" comes out padded to
  // "0000abcd".
  const std::string read = "[Title (USA)] {Title (USA).cue 100 0000abcd " + std::string(32, 'a') +
                           " " + std::string(40, 'b') +
                           "} {Title (USA) (Track 1).bin 2352 0000abcd - -}\n"
                           "[m] {m.rom 1 ffffffff - -}\n";
  for (const std::string& dat_text : {xml, text}) {
    DatFile dat;
    RecordingReporter report;
    ASSERT_EQ(ReadDat(dat_text, &dat, &report), kExitOk) << report.Said();
    EXPECT_EQ(Described(dat), read);
  }
}

TEST(DatFile, SaysInOneSentenceWhyAFileIsNoDat) {
  // A name one byte over kLongestName must fail, while a name of exactly kLongestName must read.
  const std::string long_name(DatFile::kLongestName + 1, 'n');
  const std::string longest_name(DatFile::kLongestName, 'n');
  const struct {
    const char* what;
    std::string dat;
    std::string error;  // empty for a DAT that reads
  } cases[] = {
      // Logiqx XML.
      {"mismatched tag", Dat("  <game name=\"A\">\n  </gam>\n"),
       "test.dat is not well-formed XML (line 8: "},
      {"cut short", Dat("  <game name=\"A\">\n").substr(0, 150),
       "test.dat is not well-formed XML (line "},
      {"no game", Dat(""), "test.dat is no DAT file: it lists no game"},
      {"a DOCTYPE with declarations",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"b\">\n]>\n"
       "<datafile><game name=\"&a;\"/></datafile>\n",
       "test.dat cannot be read as a DAT file (line 2: a DOCTYPE with declarations of its own, "
       "which is not read)"},
      {"a DOCTYPE of a system identifier alone",
       "<!-- <!DOCTYPE x [ -->\n<!DOCTYPE datafile SYSTEM \"datafile[1].dtd\">\n"
       "<datafile><game name=\"A\"/></datafile>\n",
       ""},
      {"a game's long name", Dat("  <game name=\"" + long_name + "\">\n  </game>\n"),
       "test.dat cannot be read as a DAT file (line 7: a name longer than 4 KiB)"},
      {"a rom's long name",
       Dat("  <game name=\"A\">\n\n    <rom name=\"" + long_name + "\" size=\"1\"/>\n  </game>\n"),
       "test.dat cannot be read as a DAT file (line 9: a name longer than 4 KiB)"},
      {"a long description",
       Dat("  <game name=\"A\">\n    <description>\n" + long_name + "</description>\n  </game>\n"),
       "test.dat cannot be read as a DAT file (line 8: a description longer than 4 KiB)"},
      {"names and descriptions of 4 KiB",
       Dat("  <game name=\"" + longest_name + "\"><description>" + longest_name +
           "</description><rom name=\"" + longest_name + "\" size=\"1\"/></game>\n"),
       ""},
      // ClrMamePro text.
      {"no game, in text", "clrmamepro ( name \"Test\" )\n",
       "test.dat is no DAT file: it lists no game"},
      {"text cut short", "game ( name A\n rom ( name a.bin size 1",
       "test.dat is not a well-formed ClrMamePro DAT (line 2: the file ends where a key or ')' "
       "should follow)"},
      {"an unclosed quote", "game (\n name \"A )\n",
       "test.dat is not a well-formed ClrMamePro DAT (line 2: a '\"' that no other closes)"},
      {"a key without a value", "game ( name )",
       "test.dat is not a well-formed ClrMamePro DAT (line 1: a value of 'name' expected)"},
      {"a block without '('", "clrmamepro ( )\ngame name A",
       "test.dat is not a well-formed ClrMamePro DAT (line 2: '(' after 'game' expected)"},
      {"a ')' too many", "game ( name A rom ( name a size 1 crc 0 ) ) )",
       "test.dat is not a well-formed ClrMamePro DAT (line 1: a block's name (such as 'game') "
       "expected)"},
      {"a game's long name in text", "clrmamepro ( )\n\ngame ( name \"" + long_name + "\" )\n",
       "test.dat cannot be read as a DAT file (line 3: a name longer than 4 KiB)"},
      {"a rom's long name in text", "game ( name A\n rom ( name " + long_name + " ) )\n",
       "test.dat cannot be read as a DAT file (line 2: a name longer than 4 KiB)"},
      {"a long description in text", "game ( name A\n description \"" + long_name + "\" )\n",
       "test.dat cannot be read as a DAT file (line 2: a description longer than 4 KiB)"},
      {"names and descriptions of 4 KiB in text",
       "game ( name " + longest_name + " description " + longest_name + " rom ( name " +
           longest_name + " size 1 ) )",
       ""},
      // Neither.
      {"empty", "", "test.dat is no DAT file: it is empty"},
      {"blank", " \r\n\t", "test.dat is no DAT file: it holds nothing but blank space"},
      {"zipped", std::string("PK\x03\x04\x14\0\0\0", 8) + "datafile.dat",
       "test.dat is no DAT file: it is a ZIP archive (the DAT in it is to be unpacked first)"},
      {"gzipped", std::string("\x1F\x8B\x08\0", 4),
       "test.dat is no DAT file: it is gzip-compressed (the DAT in it is to be unpacked first)"},
      {"binary", std::string("ROM\0\x01\x02", 6),
       "test.dat is no DAT file: it is binary data, neither XML nor ClrMamePro text"},
      {"other text", "name,size,crc\nA,1,00000000\n",
       "test.dat is no DAT file: its text starts with neither '<' (XML) nor a word and '(' "
       "(ClrMamePro text)"},
  };
  // When a DAT should read, the test expects success and exactly one game. When it should fail,
  // the test expects kExitBadInput and exactly one error. That error must contain the expected
  // text and no line break, and no games may be left behind.
  for (const auto& test : cases) {
    DatFile dat;
    RecordingReporter report;
    const int read = ReadDat(test.dat, &dat, &report);
    if (test.error.empty()) {
      EXPECT_EQ(read, kExitOk) << test.what << report.Said();
      EXPECT_EQ(dat.games().size(), 1u) << test.what;
      continue;
    }
    EXPECT_EQ(read, kExitBadInput) << test.what;
    ASSERT_EQ(report.errors.size(), 1u) << test.what << report.Said();
    const std::string& error = report.errors.front();
    EXPECT_NE(error.find(test.error), std::string::npos) << test.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << test.what << ": " << error;
    EXPECT_TRUE(dat.games().empty()) << test.what;
  }
}

TEST(DatFile, MatchesAnImageToItsGame) {
  // Each Fake uses its own digit, so all the digests differ. rev1 has the same size as track1 but
  // different checksums. track2 and track3 are listed in both Title (USA) and its Rev 1.
  const Digests cue = Fake(100, '1'), track1 = Fake(2352 * 300, '2'), track2 = Fake(2352 * 50, '3'),
                track3 = Fake(2352 * 60, '4'), rev1 = Fake(2352 * 300, '5'),
                solo = Fake(2352 * 20, '6'), iso = Fake(2048 * 16, '7'),
                other = Fake(2352 * 50, '8');
  const std::string dat_xml = Dat(
      Game("Title (USA)", {{"Title (USA).cue", cue},
                           {"Title (USA) (Track 1).bin", track1},
                           {"Title (USA) (Track 2).bin", track2},
                           {"Title (USA) (Track 3).bin", track3}}) +
      Game("Title (USA) (Rev 1)", {{"Title (USA) (Rev 1) (Track 1).bin", rev1},
                                   {"Title (USA) (Rev 1) (Track 2).bin", track2},
                                   {"Title (USA) (Rev 1) (Track 3).bin", track3}}) +
      Game("Solo (Europe)", {{"Solo (Europe).cue", Fake(90, '9')}, {"Solo (Europe).bin", solo}}) +
      Game("Disc (Japan)", {{"Disc (Japan).iso", iso}}));
  DatFile dat;
  RecordingReporter report;
  ASSERT_EQ(ReadDat(dat_xml, &dat, &report), kExitOk) << report.Said();

  // Each track file is named "disc (Track N).bin" and carries the number N. The cue sheet carries
  // number 0.
  auto track = [](unsigned number, const Digests& digests) {
    return ImageFile{"disc (Track " + std::to_string(number) + ").bin", number, digests};
  };
  // The matching cases rest on these rules. With tracks 1, 2 and 4, where track 4 holds track 3's
  // digests, the extra track is named and the missing one is listed after it. The Rev 1 track with
  // the shared tracks 2 and 3 matches Rev 1, the game where most files match. A file with the
  // right size but other checksums is not in the DAT.
  const ImageFile disc_cue{"disc.cue", 0, cue};
  const struct {
    const char* what;
    std::vector<ImageFile> files;
    DatVerdict::Kind kind;
    std::string sentence;
  } cases[] = {
      {"every track",
       {disc_cue, track(1, track1), track(2, track2), track(3, track3)},
       DatVerdict::Kind::kVerified,
       "verified: every track matches 'Title (USA)'"},
      {"a track differs",
       {disc_cue, track(1, track1), track(2, other), track(3, track3)},
       DatVerdict::Kind::kDiffers,
       "track 02 differs from 'Title (USA) (Track 2).bin'"},
      {"a track missing, one too many",
       {track(1, track1), track(2, track2), track(4, track3)},
       DatVerdict::Kind::kDiffers,
       "track 04 is not in 'Title (USA)'; track 03 is missing ('Title (USA) (Track 3).bin')"},
      {"shared tracks: the game with the most",
       {track(1, rev1), track(2, track2), track(3, track3)},
       DatVerdict::Kind::kVerified,
       "verified: every track matches 'Title (USA) (Rev 1)'"},
      {"one track, named without a number",
       {{"solo.cue", 0, Fake(90, '9')}, track(1, solo)},
       DatVerdict::Kind::kVerified,
       "verified: every track matches 'Solo (Europe)'"},
      {"one track that differs",
       {{"solo.cue", 0, Fake(90, '9')}, track(1, other)},
       DatVerdict::Kind::kDiffers,
       "track 01 differs from 'Solo (Europe).bin'"},
      {"files without tracks",
       {{"disc.iso", 0, iso}},
       DatVerdict::Kind::kVerified,
       "verified: every file matches 'Disc (Japan)'"},
      {"not listed",
       {track(1, Fake(2352 * 300, 'c')), track(2, Fake(2352 * 50, 'd'))},
       DatVerdict::Kind::kNotInDat,
       "not in the DAT"},
      {"the size alone is no match",
       {track(1, Fake(track1.size, 'e'))},
       DatVerdict::Kind::kNotInDat,
       "not in the DAT"},
  };
  for (const auto& test : cases) {
    const DatVerdict verdict = dat.Match(test.files);
    EXPECT_EQ(verdict.sentence, test.sentence) << test.what;
    EXPECT_EQ(verdict.kind, test.kind) << test.what;
  }
}

// The DAT has only crc values, which are sizes of 10 and 5 sectors of 2352 bytes with crcs of
// digits 2 and 3. Here a different sha1 still verifies, because only the crc is compared. Changing
// one crc digit makes track 02 differ.
TEST(DatFile, MatchesByCrc32WhereTheDatHasNoSha1) {
  const Digests track1 = Fake(2352 * 10, '2'), track2 = Fake(2352 * 5, '3');
  const std::string dat_xml =
      Dat("  <game name=\"Crc Only\">\n"
          "    <rom name=\"Crc Only (Track 01).bin\" size=\"23520\" crc=\"22222222\"/>\n"
          "    <rom name=\"Crc Only (Track 02).bin\" size=\"11760\" crc=\"33333333\"/>\n"
          "  </game>\n");
  DatFile dat;
  RecordingReporter report;
  ASSERT_EQ(ReadDat(dat_xml, &dat, &report), kExitOk) << report.Said();
  Digests other_sha1 = track2;
  other_sha1.sha1 = std::string(40, 'f');
  EXPECT_EQ(
      dat.Match({{"a (Track 1).bin", 1, track1}, {"a (Track 2).bin", 2, other_sha1}}).sentence,
      "verified: every track matches 'Crc Only'");
  Digests other_crc = track2;
  other_crc.crc32 = "3333333f";
  EXPECT_EQ(dat.Match({{"a (Track 1).bin", 1, track1}, {"a (Track 2).bin", 2, other_crc}}).sentence,
            "track 02 differs from 'Crc Only (Track 02).bin'");
}

TEST(DatFile, LinesOfFilesReadBackAsTheyWere) {
  const Digests digests = Fake(1234, 'a');
  // The line lists name, size, crc, md5 and sha1 in that order, as one self-closing rom element.
  EXPECT_EQ(DatLine("disc.iso", digests),
            "<rom name=\"disc.iso\" size=\"1234\" crc=\"aaaaaaaa\" md5=\"" + std::string(32, 'a') +
                "\" sha1=\"" + std::string(40, 'a') + "\"/>");
  // Tabs and line breaks stay themselves only as references: as they are,
  // a reader takes them for spaces. (Wine's XmlLite takes even the
  // references for spaces, so they are not read back here.)
  EXPECT_EQ(DatLine("a\tb\nc\r", digests).rfind("<rom name=\"a&#9;b&#10;c&#13;\" ", 0), 0u);
  // Ampersands, both kinds of quote, angle brackets and UTF-8 must all read back byte for byte,
  // and each rom must still match the digests it was written with.
  const std::string names[] = {"Tom & Jerry \"<1>\" 'quoted'.bin",
                               "\xC3\xA9t\xC3\xA9 (Track 02).bin"};
  std::vector<Rom> roms;
  for (const std::string& name : names) roms.push_back({name, digests});
  DatFile dat;
  RecordingReporter report;
  ASSERT_EQ(ReadDat(Dat(Game("G", roms)), &dat, &report), kExitOk) << report.Said();
  ASSERT_EQ(dat.games().size(), 1u);
  ASSERT_EQ(dat.games()[0].roms.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(dat.games()[0].roms[i].name, names[i]);
    EXPECT_TRUE(DatFile::Matches(dat.games()[0].roms[i], digests)) << names[i];
  }
  // A control character that XML cannot hold, even as a reference.
  EXPECT_EQ(DatLine("a\x01z", digests).rfind("<rom name=\"a\xEF\xBF\xBDz\" ", 0), 0u);
}
