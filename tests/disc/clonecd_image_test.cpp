/*
 * Tests ReadCloneCdImage on CloneCD images that MakeCloneCd builds from fixture discs. ReadImage
 * wraps each .img in a MemorySource and, after a successful read, checks that the tracks lie
 * within that file. Tracks reduces a Disc to one string per track, so a whole disc can be compared
 * in one expectation. The tests cover disc shapes that must read cleanly with their bytes intact,
 * and variants of the .ccd text that must read the same. They also cover catalog, ISRC and flag
 * keys, damaged inputs that must be refused with exact messages, cases where the sectors override
 * the .ccd with a warning, and a source whose reads fail.
 */
#include "disc/clonecd_image.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"
#include "disc/clonecd_fixture.h"
#include "disc/nrg_fixture.h"

namespace {

struct Reading {
  // Starts as kReadFailed, so a result that is never set counts as a failure.
  ReadResult result = ReadResult::kReadFailed;
  Disc disc;
  std::string problem;
};

Reading ReadImage(const std::string& ccd, const std::string& img) {
  MemorySource source(img);
  Reading reading;
  reading.result =
      ReadCloneCdImage(ccd, DiscFile{&source, img.size()}, &reading.disc, &reading.problem);
  // The lie-in-file check runs here because the MemorySource is local to this call.
  if (reading.result == ReadResult::kRead) {
    EXPECT_TRUE(TracksLieInTheirFiles(reading.disc, {DiscFile{&source, img.size()}}));
  }
  return reading;
}

// One track as "session:number:mode:address:sector of the .img:sectors:pregap".
std::vector<std::string> Tracks(const Disc& disc) {
  std::vector<std::string> tracks;
  for (const DiscTrack& track : disc.tracks) {
    // Every track must come from file 0, the only .img, and start on a 2352-byte boundary. The
    // offset is then printed in sectors: "1:2:AUDIO:180:180:20:150" is session 1, track 2, audio,
    // LBA 180, .img sector 180, 20 sectors, pregap 150.
    EXPECT_EQ(track.file, 0);
    EXPECT_GT(track.line, 0);
    EXPECT_EQ(track.offset % 2352, 0u);
    tracks.push_back(std::to_string(track.session) + ":" + std::to_string(track.number) + ":" +
                     track.format().name + ":" + std::to_string(track.address) + ":" +
                     std::to_string(track.offset / 2352) + ":" + std::to_string(track.sectors) +
                     ":" + std::to_string(track.pregap));
  }
  return tracks;
}

// The text with `key` of `section` set to `value`, or its line removed
// for an empty value, or the line added where the section has none.
std::string WithKey(const std::string& text, const std::string& section, const std::string& key,
                    const std::string& value) {
  // The header is matched together with its CRLF, so "[Entry 1]" does not match "[Entry 10]".
  const size_t start = text.find(section + "\r\n");
  EXPECT_NE(start, std::string::npos) << section;
  const size_t body = start + section.size() + 2;
  // The body ends at the next '[', which holds only while no value contains a bracket.
  size_t end = text.find('[', body);
  if (end == std::string::npos) end = text.size();
  const size_t line = text.find(key + "=", body);
  const std::string replacement = value.empty() ? "" : key + "=" + value + "\r\n";
  // A key found at or past `end` belongs to a later section, so it counts as absent here, and the
  // new line goes at the start of this section's body.
  if (line == std::string::npos || line >= end)
    return text.substr(0, body) + replacement + text.substr(body);
  // The line is replaced up to and including its CRLF, so an empty value removes the whole line.
  const size_t line_end = text.find("\r\n", line) + 2;
  return text.substr(0, line) + replacement + text.substr(line_end);
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` (the blanks
  // form turns "=" into " =\t ") is not replaced again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// `count` sections named `name` and a number, after `first`.
std::string Repeated(const std::string& first, const std::string& name, int count) {
  std::string text = first;
  // Each added section is empty. A thousand entries on top of the plain image's six, plus "[Entry
  // 9]", give 1007. The 1999 named sections, plus "[Disc]", on top of its twelve sections give
  // 2012. Both go past the limits that the refusal table checks.
  for (int i = 0; i < count; ++i) text += name + std::to_string(10 + i) + "]\r\n";
  return text;
}

FixtureTrack Data(Wrap wrap, uint32_t blocks, uint64_t pregap = 0) {
  // MakeCloneCd turns these 2048-byte blocks into raw sectors with the track's wrap.
  return FixtureTrack{wrap, MakeIso(blocks), pregap};
}

FixtureTrack Audio(uint64_t sectors, uint64_t seed, uint64_t pregap = 0) {
  // Each audio track gets its own seed, so the samples of one track do not stand in for another's
  // when bytes are compared.
  return FixtureTrack{Wrap::kAudio, AudioSectors(sectors, seed), pregap};
}

// Mode 1 data, then audio after a pregap of 150 sectors, then audio.
FixtureDisc DataAndAudio() {
  // Track 01 covers LBA 0–29. Track 02's 150-sector pregap puts its index 1 at 30 + 150 = 180, and
  // its 20 sectors put track 03 at 200.
  return FixtureDisc{{{Data(Wrap::kMode1_2048, 30), Audio(20, 1, 150), Audio(10, 2)}}};
}

// Two audio tracks, then a Mode 2 data session whose first track has a
// pregap of `pregap` sectors.
FixtureDisc CdExtra(uint64_t pregap) {
  // Session 1 ends at LBA 35. Track 03's address is 11435 whatever the pregap, as the expected
  // tracks show.
  return FixtureDisc{{{Audio(20, 1), Audio(15, 2)}, {Data(Wrap::kMode2Form1_2336, 25, pregap)}}};
}

FixtureDisc TwoAudioSessions() { return FixtureDisc{{{Audio(10, 1)}, {Audio(10, 2)}}}; }

// Each track's user data as the .img holds it at the track's offset: the
// fixture's blocks for a data track, its samples for an audio track.
void ExpectTheFixturesBytes(const FixtureDisc& fixture, const Disc& disc, const std::string& img) {
  // Fixture tracks and read tracks are walked in step, so this relies on the reader keeping the
  // fixture's track order.
  size_t i = 0;
  for (const FixtureSession& session : fixture.sessions) {
    for (const FixtureTrack& track : session) {
      ASSERT_LT(i, disc.tracks.size());
      const DiscTrack& read = disc.tracks[i++];
      // A read track may be longer than its fixture: without index 0, track 01 runs to 180 sectors
      // but holds only 30 blocks, so only the fixture's sectors are compared.
      ASSERT_GE(read.sectors, track.sectors()) << "track " << read.number;
      std::string bytes;
      for (uint64_t sector = 0; sector < track.sectors(); ++sector) {
        const uint64_t at = read.offset + sector * 2352;
        bytes +=
            read.audio() ? img.substr(at, 2352) : img.substr(at + read.format().data_offset, 2048);
      }
      EXPECT_TRUE(bytes == track.data) << "track " << read.number;
    }
  }
}

struct Shape {
  const char* name;
  FixtureDisc disc;
  CloneCdOptions options;
  std::vector<std::string> tracks;
};

TEST(CloneCdImageTest, ReadsEachShapeOfDisc) {
  CloneCdOptions no_index0, gaps_left_out, version2;
  no_index0.index0_lines = false;
  gaps_left_out.gaps_stored = false;
  version2.version = 2;
  // Without index 0 (or in version 2, which has no [TRACK] sections) track 01 swallows track 02's
  // pregap: 180 sectors, and track 02's pregap becomes 0. When the gap is left out, track 03 sits
  // at .img sector 35 + 150 = 185 with its pregap stored, or at 35 without it, while its LBA stays
  // 11435. The two audio sessions put track 2 at LBA 11410 and, without the gap, at .img sector
  // 10.
  const Shape shapes[] = {
      {"one Mode 1 track",
       FixtureDisc{{{Data(Wrap::kMode1_2048, 40)}}},
       {},
       {"1:1:MODE1/2352:0:0:40:0"}},
      {"Mode 2 with Form 2 sectors",
       FixtureDisc{{{Data(Wrap::kMode2Mixed_2336, 24)}}},
       {},
       {"1:1:MODE2/2352:0:0:24:0"}},
      {"data and audio",
       DataAndAudio(),
       {},
       {"1:1:MODE1/2352:0:0:30:0", "1:2:AUDIO:180:180:20:150", "1:3:AUDIO:200:200:10:0"}},
      // Without index 0 a track runs up to the next track's index 1.
      {"data and audio without INDEX 0",
       DataAndAudio(),
       no_index0,
       {"1:1:MODE1/2352:0:0:180:0", "1:2:AUDIO:180:180:20:0", "1:3:AUDIO:200:200:10:0"}},
      {"version 2",
       DataAndAudio(),
       version2,
       {"1:1:MODE1/2352:0:0:180:0", "1:2:AUDIO:180:180:20:0", "1:3:AUDIO:200:200:10:0"}},
      {"CD-Extra with the gap",
       CdExtra(150),
       {},
       {"1:1:AUDIO:0:0:20:0", "1:2:AUDIO:20:20:15:0", "2:3:MODE2/2352:11435:11435:25:150"}},
      {"CD-Extra without the gap, with the pregap",
       CdExtra(150),
       gaps_left_out,
       {"1:1:AUDIO:0:0:20:0", "1:2:AUDIO:20:20:15:0", "2:3:MODE2/2352:11435:185:25:150"}},
      {"CD-Extra without the gap and the pregap",
       CdExtra(0),
       gaps_left_out,
       {"1:1:AUDIO:0:0:20:0", "1:2:AUDIO:20:20:15:0", "2:3:MODE2/2352:11435:35:25:0"}},
      {"audio sessions with the gap",
       TwoAudioSessions(),
       {},
       {"1:1:AUDIO:0:0:10:0", "2:2:AUDIO:11410:11410:10:0"}},
      {"audio sessions without the gap",
       TwoAudioSessions(),
       gaps_left_out,
       {"1:1:AUDIO:0:0:10:0", "2:2:AUDIO:11410:10:10:0"}},
  };
  // Every shape must read with no warnings and with each track's bytes matching the fixture.
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const CloneCdImage image = MakeCloneCd(shape.disc, shape.options);
    const Reading reading = ReadImage(image.ccd, image.img);
    ASSERT_EQ(reading.result, ReadResult::kRead) << reading.problem;
    EXPECT_EQ(Tracks(reading.disc), shape.tracks);
    EXPECT_EQ(WarningTexts(reading.disc), std::vector<std::string>{});
    ExpectTheFixturesBytes(shape.disc, reading.disc, image.img);
  }
}

struct TextForm {
  const char* name;
  // A plain function pointer, so only lambdas without captures fit here.
  std::string (*change)(const std::string&);
};

TEST(CloneCdImageTest, ReadsTheTextAsRealFilesHaveIt) {
  const CloneCdImage image = MakeCloneCd(DataAndAudio());
  const TextForm forms[] = {
      {"LF line ends", [](const std::string& t) { return ReplacedAll(t, "\r\n", "\n"); }},
      {"a byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"lower case",
       [](const std::string& t) {
         std::string lower = t;
         // Only ASCII capitals are lowered, by adding 32.
         for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
         return lower;
       }},
      {"upper case", [](const std::string& t) { return UpperCase(t); }},
      {"blanks",
       [](const std::string& t) {
         // Blanks go around each '=', before each line end and before each '['.
         return ReplacedAll(ReplacedAll(ReplacedAll(t, "=", " =\t "), "\r\n", " \r\n"), "[", "  [");
       }},
      {"decimal numbers",
       [](const std::string& t) {
         std::string text = t;
         // "=0x0" → "=" turns "Point=0x03" into "Point=3" and "Control=0x04" into "Control=4". The
         // A0–C0 pairs handle the points that have a letter digit, as in "Point=0xa2" →
         // "Point=162".
         const char* const pairs[][2] = {{"0xa0", "160"}, {"0xa1", "161"}, {"0xa2", "162"},
                                         {"0xb0", "176"}, {"0xc0", "192"}, {"=0x0", "="}};
         for (const auto& pair : pairs) text = ReplacedAll(text, pair[0], pair[1]);
         return text;
       }},
      {"unknown keys and sections, CD-Text",
       [](const std::string& t) {
         // The added [Ripper] and second [Session 1] sections carry PLBA keys, which must not
         // change any track that the TOC entries give.
         return ReplacedAll(t, "[Disc]\r\n", "[Disc]\r\nColour=blue\r\n; a comment\r\n") +
                "[CDText]\r\nEntries=1\r\nEntry 0=80 00 00 00 41 42 43\r\n[Ripper]\r\nPLBA=7\r\n"
                "[Session 1]\r\nPLBA=9\r\n";
       }},
      {"times without PLBA",
       [](const std::string& t) {
         std::string text;
         for (size_t at = 0; at < t.size();) {
           const size_t end = t.find("\r\n", at) + 2;
           // Only lines that begin with "PLBA=" go, so ALBA stays and each position must come from
           // PMin, PSec and PFrame.
           if (t.compare(at, 5, "PLBA=") != 0) text += t.substr(at, end - at);
           at = end;
         }
         return text;
       }},
  };
  const Reading plain = ReadImage(image.ccd, image.img);
  ASSERT_EQ(plain.result, ReadResult::kRead) << plain.problem;
  for (const TextForm& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string text = form.change(image.ccd);
    // A form that changed nothing would pass trivially, so each form must alter the text.
    ASSERT_NE(text, image.ccd);
    const Reading reading = ReadImage(text, image.img);
    ASSERT_EQ(reading.result, ReadResult::kRead) << reading.problem;
    EXPECT_EQ(Tracks(reading.disc), Tracks(plain.disc));
    EXPECT_EQ(WarningTexts(reading.disc), std::vector<std::string>{});
  }
}

// What the disc says of itself: the catalog number, ISRCs and FLAGS, and
// the copy and pre-emphasis bits of each track's TOC entry. A malformed
// code places no byte and is passed over.
TEST(CloneCdImageTest, KeepsWhatTheDiscSaysOfItself) {
  const CloneCdImage image = MakeCloneCd(DataAndAudio());
  std::string ccd = ReplacedAll(image.ccd, "[Disc]\r\n", "[Disc]\r\nCATALOG=0724384960650\r\n");
  ccd = ReplacedAll(ccd, "[TRACK 2]\r\n", "[TRACK 2]\r\nISRC=USABC1234567\r\nFLAGS=DCP PRE\r\n");
  ccd = ReplacedAll(ccd, "[TRACK 3]\r\n", "[TRACK 3]\r\nISRC=USABC123456\r\n");
  // Track 03's TOC control goes from 0x00 to 0x02, and the expected flags show that bit read as
  // copy permitted. Track 02 gets both bits from its FLAGS line instead.
  ccd = ReplacedAll(ccd, "Point=0x03\r\nADR=0x01\r\nControl=0x00",
                    "Point=0x03\r\nADR=0x01\r\nControl=0x02");
  // Confirms the replacement above found its target, since ReplacedAll fails silently.
  ASSERT_NE(ccd.find("Control=0x02"), std::string::npos);
  const Reading reading = ReadImage(ccd, image.img);
  ASSERT_EQ(reading.result, ReadResult::kRead) << reading.problem;
  EXPECT_EQ(std::string(reading.disc.catalog), "0724384960650");
  ASSERT_EQ(reading.disc.tracks.size(), 3u);
  const std::vector<std::pair<std::string, unsigned>> wanted = {
      {"", 0}, {"USABC1234567", kFlagCopyPermitted | kFlagPreEmphasis}, {"", kFlagCopyPermitted}};
  for (size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(std::string(reading.disc.tracks[i].isrc), wanted[i].first) << i;
    // Track 03's ISRC has 11 characters, so it is dropped and the track's isrc stays empty.
    EXPECT_EQ(reading.disc.tracks[i].flags, wanted[i].second) << i;
  }
}

struct Damage {
  const char* name;
  std::string ccd, img;
  std::string problem;
};

TEST(CloneCdImageTest, RefusesWhatDoesNotAddUp) {
  CloneCdOptions version2, scrambled, gaps_left_out;
  version2.version = 2;
  scrambled.scrambled = true;
  gaps_left_out.gaps_stored = false;
  // Entries 0-2 are points A0-A2, 3-5 tracks 01-03 at LBA 0, 180 and 200.
  const CloneCdImage plain = MakeCloneCd(DataAndAudio());
  // The version 2 text has no [TRACK] sections, so point edits there are not contradicted by MODE
  // and INDEX lines.
  const CloneCdImage v2 = MakeCloneCd(DataAndAudio(), version2);
  // Entries 0-6 are session 1 (A0, A1, A2, B0, C0, tracks 01 and 02),
  // 7-10 session 2 (A0, A1, A2, track 03).
  const CloneCdImage extra = MakeCloneCd(CdExtra(150));
  // TwoAudioSessions with the gap left out gives an .img of 20 sectors.
  const CloneCdImage sessions = MakeCloneCd(TwoAudioSessions(), gaps_left_out);
  const std::string& ccd = plain.ccd;
  const std::string& img = plain.img;
  std::string no_sync = img;
  no_sync[1] = 0;
  // The plain .img holds 210 sectors, so cutting it at 190 leaves track 02 (180–199) 10 short.
  // Swapping the points of entries 4 and 5 puts track 02 at 200 and track 03 at 180: 180 − 200 =
  // −20. 99:59:74 is 449999 frames, one short of 100 minutes, so it is frame −1, LBA −151. The two
  // sessions need 10 + 11400 + 10 = 11420 sectors with the gap, 10 + 150 + 10 = 170 with the
  // pregap, or 20 without, while the .img holds 21. Moving track 03 to LBA 30 puts it before
  // session 1's lead-out at 35.
  const Damage damages[] = {
      {"the .img a byte short", ccd, img.substr(0, img.size() - 1),
       "its .ccd gives track 03 1 sector more than the .img holds"},
      {"the .img cut in track 02", ccd, img.substr(0, 190 * 2352),
       "its .ccd gives track 02 10 sectors more than the .img holds"},
      {"scrambled", MakeCloneCd(DataAndAudio(), scrambled).ccd, img,
       "its .ccd says that its data tracks are stored scrambled (DataTracksScrambled=1), which "
       "Morvenko cannot read"},
      {"an empty text", "", img, "its .ccd gives no track"},
      {"no entries", "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nSessions=1\r\n", img,
       "its .ccd gives no track"},
      {"track numbers going down",
       WithKey(WithKey(v2.ccd, "[Entry 4]", "Point", "0x03"), "[Entry 5]", "Point", "0x02"), img,
       "its .ccd gives track 02 a length of -20 sectors"},
      {"the lead-out at the last track's start", WithKey(ccd, "[Entry 2]", "PLBA", "200"), img,
       "its .ccd gives track 03 a length of 0 sectors"},
      {"a track missing", WithKey(v2.ccd, "[Entry 4]", "Point", "0x04"), img,
       "its .ccd gives no TOC entry for track 02"},
      {"point A1 another track", WithKey(ccd, "[Entry 1]", "PMin", "4"), img,
       "its .ccd gives session 1 tracks 01 to 03, but its points A0 and A1 say 1 to 4"},
      {"no lead-out", WithKey(ccd, "[Entry 2]", "Point", "0xb0"), img,
       "its .ccd gives no lead-out (point A2) for session 1"},
      {"a data track without sync", ccd, no_sync,
       "its .ccd gives track 01 as data, but its first sector is no data sector"},
      {"entries lost", WithKey(ccd, "[Disc]", "TocEntries", "7"), img,
       "its .ccd gives TocEntries=7 but has 6 [Entry] sections"},
      {"sessions lost", WithKey(ccd, "[Disc]", "Sessions", "2"), img,
       "its .ccd gives Sessions=2 in [Disc] but its TOC entries name 1 session"},
      {"no sessions", WithKey(ccd, "[Disc]", "Sessions", "0"), img,
       "its .ccd gives Sessions=0 in [Disc] but its TOC entries name 1 session"},
      {"sessions below 0", WithKey(ccd, "[Disc]", "Sessions", "-1"), img,
       "its .ccd gives Sessions=-1 in [Disc] but its TOC entries name 1 session"},
      {"no number", WithKey(ccd, "[Entry 5]", "PLBA", "12a"), img,
       "its .ccd gives PLBA=12a in [Entry 5], which is no number"},
      {"a key twice", ReplacedAll(ccd, "[Entry 5]\r\n", "[Entry 5]\r\nPLBA=201\r\n"), img,
       "its .ccd gives PLBA twice in [Entry 5]"},
      {"no point", WithKey(ccd, "[Entry 3]", "Point", ""), img,
       "its .ccd gives no Point in [Entry 3]"},
      // Minutes from 90 on are lead-in times, before LBA 0.
      {"a lead-in time",
       WithKey(WithKey(WithKey(WithKey(ccd, "[Entry 3]", "PLBA", ""), "[Entry 3]", "PMin", "99"),
                       "[Entry 3]", "PSec", "59"),
               "[Entry 3]", "PFrame", "74"),
       img, "its .ccd gives track 01 a start before LBA 0 (-151)"},
      {"a pregap over the track before", WithKey(ccd, "[TRACK 2]", "INDEX 0", "0"), img,
       "its .ccd gives track 02 a pregap of 180 sectors, which reaches into track 01"},
      {"index 0 after index 1", WithKey(ccd, "[TRACK 2]", "INDEX 0", "190"), img,
       "its .ccd gives track 02 an index 0 after its index 1"},
      {"an unknown mode", WithKey(ccd, "[TRACK 2]", "MODE", "7"), img,
       "its .ccd gives MODE=7 in [TRACK 2]"},
      {"a track section without an entry", ccd + "[TRACK 4]\r\nMODE=0\r\n", img,
       "its .ccd has a [TRACK 4] section but no TOC entry for track 04"},
      {"a session that starts too early", WithKey(extra.ccd, "[Entry 10]", "PLBA", "30"), extra.img,
       "its .ccd starts session 2 at LBA 30, before the lead-out of the session before it"},
      {"a session without tracks",
       WithKey(WithKey(extra.ccd, "[Entry 10]", "Session", "3"), "[Disc]", "Sessions", ""),
       extra.img, "its .ccd gives no track in session 2"},
      {"sessions out of order",
       WithKey(WithKey(extra.ccd, "[Entry 10]", "Session", "1"), "[Entry 6]", "Session", "2"),
       extra.img, "its .ccd gives track 03 in session 1 but track 02 in session 2"},
      {"an .img that fits no layout", sessions.ccd, sessions.img + std::string(2352, '\0'),
       "its .img holds 21 sectors, but its sessions need 11420 with the gaps between them, 170 "
       "with only each first track's pregap or 20 without the gaps"},
      {"a text too long", ccd + std::string(1048576, ' '), img, "its .ccd is larger than 1 MiB"},
      {"too many entries", ccd + Repeated("[Entry 9]\r\n", "[Entry ", 1000), img,
       "its .ccd has more than 1000 [Entry] sections"},
      {"too many sections", ccd + Repeated("[Disc]\r\n", "[Ripper ", 1999), img,
       "its .ccd has more than 2000 sections"},
  };
  // A refusal must leave the Disc with no tracks, not a partial one.
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const Reading reading = ReadImage(damage.ccd, damage.img);
    EXPECT_EQ(reading.result, ReadResult::kRefused);
    EXPECT_EQ(reading.problem, damage.problem);
    EXPECT_TRUE(reading.disc.tracks.empty());
  }
}

struct Doubt {
  const char* name;
  std::string ccd, img;
  std::vector<std::string> tracks, warnings;
};

// Where the .ccd and the sectors disagree, the sectors decide, and a
// warning says so.
TEST(CloneCdImageTest, LetsTheSectorsDecideAndSaysSo) {
  CloneCdOptions gaps_left_out;
  gaps_left_out.gaps_stored = false;
  const CloneCdImage mode2 = MakeCloneCd(FixtureDisc{{{Data(Wrap::kMode2Mixed_2336, 24)}}});
  const CloneCdImage plain = MakeCloneCd(DataAndAudio());
  const CloneCdImage extra = MakeCloneCd(CdExtra(0), gaps_left_out);
  const std::vector<std::string> plain_tracks = {
      "1:1:MODE1/2352:0:0:30:0", "1:2:AUDIO:180:180:20:150", "1:3:AUDIO:200:200:10:0"};
  // The .img of the fourth case is built without the gap and without the pregap, so it holds 35 +
  // 25 = 60 sectors. 150 more sectors make 210, which fits the layout that stores the pregap. The
  // header of track 03's first sector still places it at .img sector 35, and the 150 × 2352 =
  // 352800 extra bytes are left out. Calling data audio needs both MODE and Control changed so
  // that the .ccd agrees with itself.
  const Doubt doubts[] = {
      {"Mode 1 in the .ccd, Mode 2 in the sectors",
       WithKey(mode2.ccd, "[TRACK 1]", "MODE", "1"),
       mode2.img,
       {"1:1:MODE2/2352:0:0:24:0"},
       {"track 01 holds Mode 2 sectors, not Mode 1 as its .ccd gives; the sectors are taken"}},
      {"data as audio in the .ccd",
       WithKey(WithKey(plain.ccd, "[TRACK 1]", "MODE", "0"), "[Entry 3]", "Control", "0x00"),
       plain.img,
       plain_tracks,
       {"track 01 holds Mode 1 sectors, though its .ccd gives it as audio; it is taken as data"}},
      {"audio with the data bit",
       WithKey(plain.ccd, "[Entry 4]", "Control", "0x04"),
       plain.img,
       plain_tracks,
       {"track 02 is audio by its [TRACK] MODE and its sectors, though its .ccd's TOC entry gives "
        "it as data"}},
      {"bytes after the lead-out",
       plain.ccd,
       plain.img + std::string(100, 'x'),
       plain_tracks,
       {"its .img holds 100 bytes after the disc's last sector, which are left out"}},
      // 150 sectors more make the size fit a layout that keeps each
      // session's first pregap; the data track's header says otherwise.
      {"a size that fits another layout",
       extra.ccd,
       extra.img + std::string(150 * 2352, '\0'),
       {"1:1:AUDIO:0:0:20:0", "1:2:AUDIO:20:20:15:0", "2:3:MODE2/2352:11435:35:25:0"},
       {"its .img's size fits its sessions with only each first track's pregap, but the header of "
        "track 03's first sector shows them without the gaps; the header is taken",
        "its .img holds 352800 bytes after the disc's last sector, which are left out"}},
  };
  // Each case must still read, and its warnings must match in text and in order.
  for (const Doubt& doubt : doubts) {
    SCOPED_TRACE(doubt.name);
    const Reading reading = ReadImage(doubt.ccd, doubt.img);
    ASSERT_EQ(reading.result, ReadResult::kRead) << reading.problem;
    EXPECT_EQ(Tracks(reading.disc), doubt.tracks);
    EXPECT_EQ(WarningTexts(reading.disc), doubt.warnings);
  }
}

class FailingSource : public ByteSource {
 public:
  // Every read fails and reports zero bytes delivered.
  bool ReadAt(uint64_t, void*, size_t, size_t* delivered) override {
    *delivered = 0;
    return false;
  }
};

TEST(CloneCdImageTest, SaysWhenTheImgCannotBeRead) {
  const CloneCdImage image = MakeCloneCd(DataAndAudio());
  FailingSource source;
  Disc disc;
  std::string problem;
  // A failing source must give kReadFailed, kept apart from kRefused, which is for a .ccd or .img
  // that does not add up.
  EXPECT_EQ(ReadCloneCdImage(image.ccd, DiscFile{&source, image.img.size()}, &disc, &problem),
            ReadResult::kReadFailed);
  EXPECT_TRUE(disc.tracks.empty());
}

}  // namespace
