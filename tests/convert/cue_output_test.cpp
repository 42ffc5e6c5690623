// bin2ISO --to cue: a disc with file systems made by a real mastering tool
// (tests/disc/make_trees.sh), a Mode 1 track, two audio tracks (one with a
// pregap) and a Mode 2 Form 1 track in a second session, kept by every
// image kind in the ways it keeps sectors, made back into the files a
// careful rip keeps: each must be byte for byte the reference set, and the
// DAT of that set must call it verified.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/path.h"
#include "common/text.h"
#include "platform/file.h"
#include "convert/collection.h"
#include "convert/recording_reporter.h"
#include "disc/alcohol_fixture.h"
#include "disc/clonecd_fixture.h"
#include "disc/cue_fixture.h"
#include "disc/discjuggler_fixture.h"
#include "disc/ecm_fixture.h"
#include "disc/nrg_fixture.h"
#include "disc/parity_check.h"
#include "disc/raw_sector.h"
#include "platform/checksums.h"
#include "verify/dat_file.h"

namespace {

// Reads a file made by make_trees.sh from the folder named in MORVENKO_TREES. With the variable
// unset it returns an empty string, which the main test takes as its cue to skip.
std::string Tree(const std::string& name) {
  const char* trees = std::getenv("MORVENKO_TREES");
  return trees == nullptr ? "" : ReadBytes(std::string(trees) + kPathSeparator + name);
}

// The reference disc with its data stored as `mode1` and `mode2` keep it.
FixtureDisc Disc4(Wrap mode1, Wrap mode2) {
  // Session 1 holds the data track, then 300 audio sectors behind a 150-sector pregap, then 75
  // more audio sectors; session 2 holds one data track.
  FixtureTrack first{mode1, Tree("first.iso"), 0, true};
  FixtureTrack audio{Wrap::kAudio, AudioSectors(300, 1), 150, true};
  FixtureTrack more{Wrap::kAudio, AudioSectors(75, 2), 0, true};
  FixtureTrack second{mode2, Tree("single.iso"), 0, true};
  return {{{first, audio, more}, {second}}};
}

// One session holding one cooked Mode 1 track of single.iso, the disc that a plain ISO file gives.
FixtureDisc IsoDisc() { return {{{{Wrap::kMode1_2048, Tree("single.iso"), 0, true}}}}; }

// A track's sectors as a pressed disc holds them.
Wrap Pressed(Wrap wrap) {
  // Cooked sectors become raw ones; raw and audio wraps are returned as they are.
  if (wrap == Wrap::kMode1_2048) return Wrap::kMode1Raw;
  if (wrap == Wrap::kMode2Form1_2336) return Wrap::kMode2Form1Raw;
  return wrap;
}

// The files a careful rip of the disc keeps, named for "disc".
std::vector<std::pair<std::string, std::string>> ReferenceFiles(const FixtureDisc& disc) {
  // Builds one BIN per track (or disc.bin when the disc has one track) plus a CUE sheet with CRLF
  // line ends, and adds REM SESSION lines when there is more than one session. Cooked tracks are
  // first made raw, so a cooked disc and a raw one give the same files.
  std::vector<std::pair<std::string, std::string>> files;
  const std::vector<int64_t> addresses = FixtureAddresses(disc);
  size_t index = 0;
  std::string sheet;
  const bool sessions = disc.sessions.size() > 1;
  const size_t count = addresses.size();
  for (size_t s = 0; s < disc.sessions.size(); ++s) {
    if (sessions) sheet += "REM SESSION 0" + std::to_string(s + 1) + "\r\n";
    for (size_t t = 0; t < disc.sessions[s].size(); ++t, ++index) {
      FixtureTrack track = disc.sessions[s][t];
      track.wrap = Pressed(track.wrap);
      const int64_t address = addresses[index];
      // Track 1 from index 1; a later session's first track with the 150
      // empty sectors of its pregap, which no image here stores.
      const uint64_t pregap = index == 0 ? 0 : t == 0 ? 150 : track.pregap;
      std::string bytes;
      for (uint64_t k = 0; k < pregap; ++k) {
        std::string sector(kRawSectorSize, '\0');
        if (track.wrap != Wrap::kAudio) {
          const int mode = track.wrap == Wrap::kMode1Raw ? 1 : 2;
          // Empty data sectors carry the addresses just before the track: with a pregap of 150, k
          // = 0 gives address − 150 and k = 149 gives address − 1. Audio pregap sectors stay all
          // zero.
          MakeEmptySector(address - static_cast<int64_t>(pregap - k), mode, Bytes(sector));
        }
        bytes += sector;
      }
      // Then the track's own stored sectors, at its own address.
      bytes += track.Stored(address);
      const std::string name =
          count == 1 ? "disc.bin" : "disc (Track " + std::to_string(index + 1) + ").bin";
      files.push_back({name, bytes});
      const char* mode = track.wrap == Wrap::kAudio      ? "AUDIO"
                         : track.wrap == Wrap::kMode1Raw ? "MODE1/2352"
                                                         : "MODE2/2352";
      sheet += "FILE \"" + name + "\" BINARY\r\n  TRACK 0" + std::to_string(index + 1) + " " +
               mode + "\r\n";
      // INDEX 00 is written only where a pregap was written into the BIN, and INDEX 01 then falls
      // at the pregap's length.
      if (pregap != 0) sheet += "    INDEX 00 00:00:00\r\n";
      sheet += "    INDEX 01 " + MsfText(pregap) + "\r\n";
    }
  }
  files.push_back({"disc.cue", sheet});
  return files;
}

// Writes one DAT game element with a line for each file, built from the checksums of its whole
// bytes; a checksum failure fails the calling test through EXPECT_TRUE.
std::string DatOf(const std::string& game,
                  const std::vector<std::pair<std::string, std::string>>& files) {
  std::string dat = "  <game name=\"" + game + "\">\n";
  for (const auto& [name, bytes] : files) {
    Checksums checksums;
    Digests digests;
    std::string problem;
    EXPECT_TRUE(checksums.Start(&problem)) << problem;
    checksums.Add(bytes.data(), bytes.size());
    EXPECT_TRUE(checksums.Finish(&digests, &problem)) << problem;
    dat += "    " + DatLine(name, digests) + "\n";
  }
  return dat + "  </game>\n";
}

// The disc in one BIN file, its audio track's pregap left to a PREGAP line.
CueImage OneBin(const FixtureDisc& disc) {
  // Writes all tracks into one BIN without storing pregaps, which are given as PREGAP lines
  // instead. Each INDEX 01 falls at the sector where the track's bytes start in the BIN, counted
  // in that track's own sector size.
  CueImage image;
  std::string bin;
  const std::vector<int64_t> addresses = FixtureAddresses(disc);
  size_t index = 0;
  image.sheet = "FILE \"disc.bin\" BINARY\r\n";
  for (size_t s = 0; s < disc.sessions.size(); ++s) {
    for (const FixtureTrack& track : disc.sessions[s]) {
      const SectorFormat& format = FormatOf(ModeOf(track.wrap));
      // A REM SESSION line comes before the first track and before the first track of each later
      // session, but only for discs of more than one session.
      if (disc.sessions.size() > 1 && (index == 0 || &track == &disc.sessions[s][0])) {
        image.sheet += "REM SESSION 0" + std::to_string(s + 1) + "\r\n";
      }
      image.sheet += "  TRACK 0" + std::to_string(index + 1) + " " + format.name + "\r\n";
      if (track.pregap != 0) image.sheet += "    PREGAP " + MsfText(track.pregap) + "\r\n";
      image.sheet += "    INDEX 01 " + MsfText(bin.size() / format.size) + "\r\n";
      bin += track.Stored(addresses[index++]);
    }
  }
  image.bins.push_back({"disc.bin", bin});
  return image;
}

// One image format for WriteImage to write.
enum class Kind {
  kNrg,
  kCloneCd,
  kAlcohol,
  kAlcoholSubchannel,
  kDiscJuggler,
  kOneBin,
  kEcm,
  kTrackFiles,
  kIso
};

// Writes the image of `disc` into `folder`; the path to convert.
std::string WriteImage(const FixtureDisc& disc, Kind kind, const std::string& folder) {
  switch (kind) {
    case Kind::kNrg:
      WriteBytes(folder + "disc.nrg", MakeNrg(disc).bytes);
      return folder + "disc.nrg";
    case Kind::kCloneCd: {
      CloneCdOptions options;
      options.gaps_stored = false;
      const CloneCdImage image = MakeCloneCd(disc, options);
      WriteBytes(folder + "disc.ccd", image.ccd);
      WriteBytes(folder + "disc.img", image.img);
      return folder + "disc.ccd";
    }
    case Kind::kAlcohol:
    case Kind::kAlcoholSubchannel: {
      AlcoholOptions options;
      options.subchannel = kind == Kind::kAlcoholSubchannel;
      const AlcoholImage image = MakeAlcohol(disc, options);
      WriteBytes(folder + "disc.mds", image.mds);
      WriteBytes(folder + "disc.mdf", image.mdf);
      return folder + "disc.mds";
    }
    case Kind::kDiscJuggler:
      WriteBytes(folder + "disc.cdi", MakeDiscJuggler(disc));
      return folder + "disc.cdi";
    case Kind::kOneBin:
    case Kind::kEcm: {
      CueImage image = OneBin(disc);
      const std::string& bin = image.bins[0].second;
      if (kind == Kind::kEcm) {
        // The first 15 characters are FILE "disc.bin", which become the ECM file's name; the BIN
        // itself is then written only in ECM form.
        image.sheet.replace(0, 15, "FILE \"disc.bin.ecm\"");
        WriteBytes(folder + "disc.bin.ecm", EncodeEcm(bin));
      } else {
        WriteBytes(folder + "disc.bin", bin);
      }
      WriteBytes(folder + "disc.cue", image.sheet);
      return folder + "disc.cue";
    }
    case Kind::kTrackFiles:
      for (const auto& [name, bytes] : ReferenceFiles(disc)) WriteBytes(folder + name, bytes);
      return folder + "disc.cue";
    case Kind::kIso:
      // A plain ISO holds just the first track's data.
      WriteBytes(folder + "disc.iso", disc.sessions[0][0].data);
      return folder + "disc.iso";
  }
  return "";
}

// The first sector at which two files differ, for messages.
std::string Difference(const std::string& made, const std::string& wanted) {
  // Returns empty when the files match, and a size message when their lengths differ.
  if (made == wanted) return "";
  if (made.size() != wanted.size()) {
    return std::to_string(made.size()) + " bytes, not " + std::to_string(wanted.size());
  }
  size_t at = 0;
  while (made[at] == wanted[at]) ++at;
  // With 2352-byte sectors, for example, byte 5000 is sector 2, byte 296.
  return "differs in sector " + std::to_string(at / kRawSectorSize) + " at byte " +
         std::to_string(at % kRawSectorSize);
}

TEST(CueOutputTest, EveryKindGivesTheReferenceFiles) {
  // Without the trees there is no reference disc, so the test skips.
  if (Tree("single.iso").empty()) GTEST_SKIP() << "needs the trees of make_trees.sh";
  // What keeps a copy program's files from a good dump's is said.
  const std::string offset =
      "the image does not record the read offset its audio was taken at; its audio tracks may be "
      "shifted against those of a good dump";
  const std::string subchannel =
      "its sub-channel data is left out of the track files, as a CUE sheet has no place for it (a "
      "copy protection that needs it will fail)";
  // The same disc stored cooked and stored raw; each image kind gets the one it keeps sectors as.
  const FixtureDisc cooked = Disc4(Wrap::kMode1_2048, Wrap::kMode2Form1_2336);
  const FixtureDisc raw = Disc4(Wrap::kMode1Raw, Wrap::kMode2Form1Raw);
  const struct {
    const char* name;
    Kind kind;
    FixtureDisc disc;
    std::vector<std::string> warnings;
  } kCases[] = {
      {"nrg-2048", Kind::kNrg, cooked, {offset}},
      {"nrg-raw", Kind::kNrg, raw, {offset}},
      {"clonecd", Kind::kCloneCd, raw, {offset}},
      {"alcohol", Kind::kAlcohol, cooked, {offset}},
      {"alcohol-subchannel", Kind::kAlcoholSubchannel, raw, {offset, subchannel}},
      {"discjuggler", Kind::kDiscJuggler, cooked, {offset}},
      {"one-bin", Kind::kOneBin, raw, {}},
      {"ecm", Kind::kEcm, raw, {}},
      {"track-files", Kind::kTrackFiles, raw, {}},
      {"iso", Kind::kIso, IsoDisc(), {}},
  };
  // Every case must match the raw disc's files, and ReferenceFiles makes the cooked disc's files
  // the same.
  const auto reference = ReferenceFiles(Disc4(Wrap::kMode1Raw, Wrap::kMode2Form1Raw));
  // The parity made for the reference holds as a reader checks it.
  const auto* first = reinterpret_cast<const unsigned char*>(reference[0].second.data());
  // Byte 12 is past the sector's 12-byte sync field; an empty string means no codeword was found
  // wrong.
  ASSERT_EQ(WrongCodewords(first + 12), "");

  ScratchDir scratch;
  // The DAT lists both reference sets, so each case must be matched to the right one by its files.
  WriteBytes(scratch / "good.dat",
             "<?xml version=\"1.0\"?>\n<datafile>\n" + DatOf("Title (Europe)", reference) +
                 DatOf("Other (Europe)", ReferenceFiles(IsoDisc())) + "</datafile>\n");
  DatFile dat;
  std::string problem;
  ASSERT_EQ(dat.Read(scratch / "good.dat", &problem), ReadResult::kRead) << problem;

  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    fs::create_directories(scratch / test.name);
    fs::create_directories(scratch / (std::string(test.name) + "-out"));
    const std::string image =
        WriteImage(test.disc, test.kind, (scratch / test.name) + kPathSeparator);
    const std::string out = (scratch / (std::string(test.name) + "-out")) + kPathSeparator;
    ImageChecks checks;
    checks.rip = true;
    checks.dat = &dat;
    RecordingReporter report;
    ASSERT_EQ(ConvertChecked({image, out, image}, checks, report), kExitOk) << report.Said();
    std::vector<std::string> warnings;
    // Warnings may start with the image's shown path; it is cut off so that the cases can list the
    // bare text.
    for (const std::string& warning : report.warnings) {
      const std::string subject = Shown(image) + ": ";
      warnings.push_back(warning.rfind(subject, 0) == 0 ? warning.substr(subject.size()) : warning);
    }
    EXPECT_EQ(warnings, test.warnings);
    // An ISO image gives the one-track set, which is listed as Other (Europe).
    const std::string game = test.kind == Kind::kIso ? "Other (Europe)" : "Title (Europe)";
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.back(),
              Shown(NameOf(image)) + ": verified: every track matches '" + game + "'");
    // Each output file must equal the reference file for the case's own disc, and Difference says
    // where it does not.
    for (const auto& [name, bytes] : ReferenceFiles(test.disc)) {
      EXPECT_EQ(Difference(ReadBytes(out + name), bytes), "") << name;
    }
  }
}

// A rip's files never replace a file: an input of the image, or one that is
// there already. Nothing is written.
TEST(CueOutputTest, NeverReplacesAFile) {
  // With one track, a rip names its BIN disc.bin, the same name as the one-bin image's input.
  const FixtureDisc one = {{{{Wrap::kMode1Raw, MakeIso(40), 0, true}}}};
  const FixtureDisc two = {
      {{{Wrap::kMode1Raw, MakeIso(40), 0, true}, {Wrap::kAudio, AudioSectors(20, 1), 0, true}}}};
  const struct {
    const char* name;
    Kind kind;
    FixtureDisc disc;
    const char* there;  // a file there before, with other bytes
    // The error: `before`, the file it names, then `after`.
    const char* before;
    const char* file;
    const char* after;
  } kCases[] = {
      {"output is input", Kind::kOneBin, one, nullptr, "the output ", "disc.bin",
       " would be the input "},
      {"track file there", Kind::kNrg, two, "disc (Track 2).bin", "", "disc (Track 2).bin",
       " exists already and is kept; nothing was written"},
      {"sheet there", Kind::kNrg, two, "disc.cue", "", "disc.cue",
       " exists already and is kept; nothing was written"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    ScratchDir scratch;
    const std::string folder = scratch / "";
    const std::string image = WriteImage(test.disc, test.kind, folder);
    // A file already in place where the rip would write, holding bytes of its own.
    if (test.there != nullptr) WriteBytes(folder + test.there, "mine");
    // The path and bytes of every file before the conversion, to check that none of them changes.
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& entry : fs::directory_iterator(folder)) {
      before.push_back({entry.path().string(), ReadBytes(entry.path().string())});
    }
    ImageChecks checks;
    checks.rip = true;
    RecordingReporter report;
    EXPECT_EQ(ConvertChecked({image, "", image}, checks, report), kExitBadInput);
    ASSERT_EQ(report.errors.size(), 1u) << report.Said();
    const std::string wanted = test.before + Shown(folder + test.file) + test.after;
    // Only the start of the error is checked, since it may go on after `after`.
    EXPECT_EQ(report.errors[0].substr(0, wanted.size()), wanted);
    size_t after = 0;
    for (const auto& [path, bytes] : before) {
      EXPECT_EQ(ReadBytes(path), bytes) << path;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
      (void)entry;
      ++after;
    }
    // No file was added or removed.
    EXPECT_EQ(after, before.size());
  }
}

}  // namespace
