// bin2ISO on an image of each kind: the reader its bytes call for, and the
// same outputs, warnings and exit codes as for a CUE sheet with the same
// tracks.
#include "convert/tool_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/recording_reporter.h"
#include "disc/alcohol_fixture.h"
#include "disc/clonecd_fixture.h"
#include "disc/cue_fixture.h"
#include "disc/discjuggler_fixture.h"
#include "disc/ecm_fixture.h"
#include "disc/nrg_fixture.h"
#include "disc/wav.h"

namespace {

const std::string kIso = MakeIso(40);
const std::string kSamples = AudioSectors(30, 4);

// Raw Mode 2 data with every fourth sector Form 2, then audio.
const FixtureDisc kMixedDisc = {{{{Wrap::kMode2MixedRaw, kIso, 0}, {Wrap::kAudio, kSamples, 0}}}};

enum class Kind {
  kNrg,
  kCue,
  kCloneCd,
  kCloneCdByItsImg,
  kAlcohol,
  kAlcoholSubchannel,
  kDiscJuggler
};

// The image of `disc` in `folder`, and the path bin2ISO is given.
std::string WriteImage(const FixtureDisc& disc, Kind kind, const ScratchDir& dir) {
  switch (kind) {
    case Kind::kNrg:
      WriteBytes(dir / "disc.nrg", MakeNrg(disc).bytes);
      return dir / "disc.nrg";
    case Kind::kCue: {
      CueImage cue = MakeCue(disc, "disc");
      for (const auto& [name, bytes] : cue.bins) WriteBytes(dir / name, bytes);
      WriteBytes(dir / "disc.cue", cue.sheet);
      return dir / "disc.cue";
    }
    case Kind::kCloneCd:
    case Kind::kCloneCdByItsImg: {
      // The .img is found beside the .ccd without regard to case.
      const std::string img = kind == Kind::kCloneCd ? "disc.img" : "DISC.IMG";
      CloneCdImage image = MakeCloneCd(disc);
      WriteBytes(dir / "disc.ccd", image.ccd);
      WriteBytes(dir / img, image.img);
      return dir / (kind == Kind::kCloneCd ? "disc.ccd" : img);
    }
    case Kind::kAlcohol:
    case Kind::kAlcoholSubchannel: {
      AlcoholOptions options;
      options.subchannel = kind == Kind::kAlcoholSubchannel;
      AlcoholImage image = MakeAlcohol(disc, options);
      WriteBytes(dir / "disc.mds", image.mds);
      WriteBytes(dir / "disc.mdf", image.mdf);
      return dir / (kind == Kind::kAlcohol ? "disc.mds" : "disc.mdf");
    }
    case Kind::kDiscJuggler:
      WriteBytes(dir / "disc.cdi", MakeDiscJuggler(disc));
      return dir / "disc.cdi";
  }
  return "";
}

TEST(ImageKindsTest, EveryKindGivesTheSameOutputs) {
  const struct {
    Kind kind;
    const char* name;
    std::string where;  // what the Form 2 warning names the track by
  } kinds[] = {{Kind::kNrg, "nrg", "disc.nrg"},
               {Kind::kCue, "cue", "disc.cue line 2"},
               {Kind::kCloneCd, "ccd", "disc.ccd line 56"},
               {Kind::kCloneCdByItsImg, "img", "disc.ccd line 56"},
               {Kind::kAlcohol, "mds", "disc.mds"},
               {Kind::kAlcoholSubchannel, "mdf with sub-channel", "disc.mds"},
               {Kind::kDiscJuggler, "cdi", "disc.cdi"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ScratchDir dir;
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(WriteImage(kMixedDisc, kind.kind, dir), "", report), kExitOk)
        << report.Said();
    EXPECT_TRUE(ReadBytes(dir / "disc-01.iso") == kIso);
    EXPECT_TRUE(ReadBytes(dir / "disc-02.wav") == WavHeader(30 * 2352) + kSamples);
    ASSERT_EQ(report.warnings.size(), 1u) << report.Said();
    EXPECT_EQ(report.warnings[0],
              (dir / kind.where) +
                  ": track 01 has 10 of its 40 sectors in Mode 2 Form 2 (XA audio or video, 2324 "
                  "bytes each); the ISO image keeps the first 2048 bytes of each");
  }
}

// A damaged image is refused with what was found, and nothing is written.
TEST(ImageKindsTest, DamagedImagesAreRefused) {
  const FixtureDisc disc = {{{{Wrap::kMode1Raw, kIso, 0}}}};
  const struct {
    const char* name;
    void (*spoil)(const ScratchDir& dir);
    std::string image;
    std::string error;  // after the image's path
    int status;
  } cases[] = {
      {"ImgCutShort",
       [](const ScratchDir& dir) {
         WriteBytes(dir / "disc.img", ReadBytes(dir / "disc.img").substr(0, 30 * 2352));
       },
       "disc.ccd", ": its .ccd gives track 01 10 sectors more than the .img holds", kExitBadInput},
      {"NoImg", [](const ScratchDir& dir) { fs::remove(dir / "disc.img"); }, "disc.ccd",
       ": its data file disc.img is not beside it", kExitBadInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteImage(disc, Kind::kCloneCd, dir);
    c.spoil(dir);
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / c.image, "", report), c.status);
    EXPECT_EQ(report.errors, std::vector<std::string>{(dir / c.image) + c.error});
    EXPECT_FALSE(fs::exists(dir / "disc.iso"));
  }

  ScratchDir dir;
  AlcoholImage alcohol = MakeAlcohol(disc);
  WriteBytes(dir / "cut.mds", alcohol.mds);
  WriteBytes(dir / "cut.mdf", alcohol.mdf.substr(0, 20 * 2352));
  RecordingReporter cut;
  EXPECT_EQ(ConvertImage(dir / "cut.mds", "", cut), kExitBadInput);
  EXPECT_EQ(cut.errors, std::vector<std::string>{(dir / "cut.mds") +
                                                 ": its .mds gives track 01 20 sectors more than "
                                                 "the .mdf holds"});
  WriteBytes(dir / "disc.mdx", "whatever it holds");
  RecordingReporter mdx;
  EXPECT_EQ(ConvertImage(dir / "disc.mdx", "", mdx), kExitBadInput);
  EXPECT_EQ(mdx.errors,
            std::vector<std::string>{(dir / "disc.mdx") +
                                     ": it is an MDX image, which Morvenko cannot read"});

  std::string cdi = MakeDiscJuggler(disc);
  cdi.replace(cdi.size() - 4, 4, LittleEndianBytes(cdi.size() + 1, 4));
  WriteBytes(dir / "disc.cdi", cdi);
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "disc.cdi", "", report), kExitBadInput);
  ASSERT_EQ(report.errors.size(), 1u) << report.Said();
  EXPECT_NE(report.errors[0].find("is larger than the file"), std::string::npos) << report.Said();
}

// An image is told by its bytes, whatever its name: a misnamed one converts
// as what it is, with a note; an ISO is what Morvenko makes already; a file
// that no kind claims is said to be none.
TEST(ImageKindsTest, AnImageIsToldByItsBytes) {
  const FixtureDisc disc = {{{{Wrap::kMode1Raw, kIso, 0}}}};
  const std::string nrg = MakeNrg(disc).bytes;
  const struct {
    const char* name;
    std::string file, bytes;
    int status;
    std::string note;                 // after the path, or empty
    std::string error;                // after the path, or empty
    std::vector<std::string> listed;  // the folder afterwards
  } cases[] = {
      {"an NRG image named .bin",
       "disc.bin",
       nrg,
       kExitOk,
       " is an NRG image; read as one",
       "",
       {"disc.bin", "disc.iso"}},
      {"a DiscJuggler image named .img",
       "disc.img",
       MakeDiscJuggler(disc),
       kExitOk,
       " is a DiscJuggler image; read as one",
       "",
       {"disc.img", "disc.iso"}},
      {"a sheet named .txt",
       "sheet.txt",
       "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       kExitOk,
       "",
       "",
       {"disc.bin", "sheet.iso", "sheet.txt"}},
      {"an ISO named .iso",
       "disc.iso",
       kIso,
       kExitOk,
       " is an ISO image already: there is nothing to convert",
       "",
       {"disc.iso"}},
      {"an ISO named .img",
       "disc.img",
       kIso,
       kExitOk,
       " is an ISO image already; it is copied as it is",
       "",
       {"disc.img", "disc.iso"}},
      {"a CHD image of version 4",
       "disc.chd",
       "MComprHD" + std::string("\0\0\0\x6C\0\0\0\x04", 8) + std::string(200, '\0'),
       kExitBadInput,
       "",
       ": it is a CHD image of version 4, which Morvenko cannot read; chdman copy makes a "
       "version 5 image of it",
       {"disc.chd"}},
      {"bytes of no kind",
       "disc.xyz",
       PatternBytes(5000),
       kExitBadInput,
       "",
       ": it is no disc image Morvenko knows: it holds no raw sectors, no ISO 9660 or UDF file "
       "system and none of the marks of the images it reads",
       {"disc.xyz"}},
      {"an empty file",
       "disc.xyz",
       "",
       kExitBadInput,
       "",
       ": it is empty: it holds no disc image",
       {"disc.xyz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / c.file, c.bytes);
    if (c.file == "sheet.txt") WriteBytes(dir / "disc.bin", WrapSectors(kIso, Wrap::kMode1Raw));
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / c.file, "", report), c.status) << report.Said();
    EXPECT_EQ(report.notes, c.note.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{(dir / c.file) + c.note});
    EXPECT_EQ(report.errors, c.error.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{(dir / c.file) + c.error});
    EXPECT_EQ(Listing(dir / ""), c.listed);
    for (const std::string& name : c.listed) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".iso" && name != c.file) {
        EXPECT_TRUE(ReadBytes(dir / name) == kIso) << name;
      }
    }
  }
}

// A BIN given without its sheet is read by its layout, as -c finds it; an
// ISO under another name needs none, and is copied as it is.
TEST(ImageKindsTest, ABinWithoutASheetConverts) {
  const struct {
    std::string bin;
    std::string warning;  // after "no CUE sheet: <path> "
    std::string note;     // after "<path> "
  } cases[] = {
      {WrapSectors(kIso, Wrap::kMode2Form1Raw), "read as one MODE2/2352 track", ""},
      {kIso, "", "is an ISO image already; it is copied as it is"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "disc.bin", c.bin);
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / "disc.bin", "", report), kExitOk) << report.Said();
    EXPECT_TRUE(ReadBytes(dir / "disc.iso") == kIso);
    EXPECT_EQ(report.warnings, c.warning.empty()
                                   ? std::vector<std::string>{}
                                   : std::vector<std::string>{
                                         "no CUE sheet: " + (dir / "disc.bin") + " " + c.warning});
    EXPECT_EQ(report.notes, c.note.empty()
                                ? std::vector<std::string>{}
                                : std::vector<std::string>{(dir / "disc.bin") + " " + c.note});
    EXPECT_FALSE(fs::exists(dir / "disc.cue")) << "no sheet is written unless -c asks";
  }
}

// Raw Mode 1 sectors of the blocks with their check bytes right, as an ECM
// encoder keeps them in its records of type 1.
std::string CheckedMode1(const std::string& blocks) {
  std::string sectors;
  for (size_t at = 0; at < blocks.size(); at += 2048) {
    sectors +=
        RawSector(SectorKind::kMode1, static_cast<int64_t>(at / 2048), blocks.substr(at, 2048));
  }
  return sectors;
}

// An ECM file is read as the file it was made from, wherever that file
// would be: given alone, named by a sheet, beside a descriptor.
TEST(ImageKindsTest, EcmFilesAreReadAsWhatTheyWereMadeFrom) {
  const std::string bin = CheckedMode1(kIso);
  const struct {
    const char* name;
    void (*write)(const ScratchDir& dir, const std::string& bin);
    std::string image;
    std::vector<std::string> warnings;  // after the scratch folder
  } cases[] = {
      {"BareBin",
       [](const ScratchDir& dir, const std::string& raw) {
         WriteBytes(dir / "disc.bin.ecm", EncodeEcm(raw));
       },
       "disc.bin.ecm",
       {"no CUE sheet: %disc.bin.ecm read as one MODE1/2352 track"}},
      {"NamedBySheet",
       [](const ScratchDir& dir, const std::string& raw) {
         WriteBytes(dir / "disc.bin.ecm", EncodeEcm(raw));
         WriteBytes(dir / "disc.cue",
                    "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
       },
       "disc.cue",
       {"%disc.cue line 1: disc.bin not found; using %disc.bin.ecm"}},
      {"ImgBesideItsCcd",
       [](const ScratchDir& dir, const std::string&) {
         CloneCdImage image = MakeCloneCd({{{{Wrap::kMode1Raw, kIso, 0}}}});
         WriteBytes(dir / "disc.ccd", image.ccd);
         WriteBytes(dir / "disc.img.ecm", EncodeEcm(image.img));
       },
       "disc.img.ecm",
       {"%disc.ccd: disc.img not found; using %disc.img.ecm"}},
      {"Nrg",
       [](const ScratchDir& dir, const std::string&) {
         WriteBytes(dir / "disc.nrg.ecm",
                    EncodeEcm(MakeNrg({{{{Wrap::kMode1Raw, kIso, 0}}}}).bytes));
       },
       "disc.nrg.ecm",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.write(dir, bin);
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / c.image, "", report), kExitOk) << report.Said();
    EXPECT_TRUE(ReadBytes(dir / "disc.iso") == kIso);
    std::vector<std::string> warnings;
    for (std::string warning : c.warnings) {
      for (size_t at; (at = warning.find('%')) != std::string::npos;)
        warning.replace(at, 1, dir / "");
      warnings.push_back(warning);
    }
    EXPECT_EQ(report.warnings, warnings);
  }

  // A damaged stream is refused with its offset, and a file that is no ECM
  // file at all says so.
  ScratchDir dir;
  const std::string ecm = EncodeEcm(bin);
  WriteBytes(dir / "cut.bin.ecm", ecm.substr(0, 5000));
  WriteBytes(dir / "plain.bin.ecm", bin);
  const struct {
    const char* image;
    std::string error;
  } damaged[] = {
      {"cut.bin.ecm", ": its record at offset 4 runs past the end of the file"},
      {"plain.bin.ecm", ": it does not start with the ECM magic: it is no ECM file"},
  };
  for (const auto& c : damaged) {
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / c.image, "", report), kExitBadInput);
    EXPECT_EQ(report.errors, std::vector<std::string>{(dir / c.image) + c.error});
  }

  // A stream whose data or closing EDC was changed: the image it gives is
  // not the one it was made from. One sentence, and nothing is published.
  std::string flipped = ecm, wrong_edc = ecm;
  flipped[flipped.size() / 2] ^= 0x10;
  wrong_edc[wrong_edc.size() - 1] ^= 0x01;
  for (const auto& [name, bytes] :
       {std::pair<const char*, std::string>{"flipped", flipped}, {"wrong-edc", wrong_edc}}) {
    SCOPED_TRACE(name);
    ScratchDir broken;
    WriteBytes(broken / "disc.bin.ecm", bytes);
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(broken / "disc.bin.ecm", "", report), kExitBadInput) << report.Said();
    ASSERT_EQ(report.errors.size(), 1u) << report.Said();
    EXPECT_EQ(report.errors[0].rfind((broken / "disc.bin.ecm") + ": its ECM stream is damaged", 0),
              0u)
        << report.errors[0];
    EXPECT_EQ(Listing(broken / ""), std::vector<std::string>{"disc.bin.ecm"});
  }
}

// Every raw data sector is checked as it is copied: its sync, its address,
// its EDC. Damage is counted per track and said once; the data is copied as
// it is; a clean image, and a Form 2 sector that keeps no EDC, say nothing.
TEST(ImageKindsTest, RawSectorsAreCheckedAsTheyAreCopied) {
  auto flip = [](std::string bin, std::vector<std::pair<size_t, size_t>> bytes) {
    for (const auto& [sector, at] : bytes) bin[sector * 2352 + at] ^= 0x01;
    return bin;
  };
  const std::string mode1 = WrapSectors(kIso, Wrap::kMode1Raw);
  std::string form2 = WrapSectors(kIso, Wrap::kMode2MixedRaw);
  form2.replace(3 * 2352 + 2348, 4, std::string(4, '\0'));  // sector 3 is Form 2
  const struct {
    const char* name;
    std::string bin;
    const char* mode;
    std::vector<std::string> warnings;  // after the sheet's name
  } cases[] = {
      {"Clean", mode1, "MODE1/2352", {}},
      // User data in sectors 9 and 5, an address in sector 20.
      {"Damaged",
       flip(mode1, {{9, 1000}, {5, 100}, {20, 14}}),
       "MODE1/2352",
       {" line 2: track 01: 3 of 40 sectors fail their check (first at 00:02:05)"}},
      {"Form2WithoutEdc",
       form2,
       "MODE2/2352",
       {" line 2: track 01 has 10 of its 40 sectors in Mode 2 Form 2 (XA audio or video, 2324 "
        "bytes each); the ISO image keeps the first 2048 bytes of each"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteBytes(dir / "disc.bin", c.bin);
    WriteBytes(dir / "disc.cue",
               "FILE disc.bin BINARY\nTRACK 01 " + std::string(c.mode) + "\nINDEX 01 00:00:00\n");
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(dir / "disc.cue", "", report), kExitOk) << report.Said();
    std::vector<std::string> warnings;
    for (const std::string& warning : c.warnings) warnings.push_back((dir / "disc.cue") + warning);
    EXPECT_EQ(report.warnings, warnings);
    EXPECT_EQ(ReadBytes(dir / "disc.iso").size(), kIso.size()) << "copied all the same";
  }

  // An ECM stream rebuilds most sectors, which need no check; those it
  // stores whole (a damaged one, which it cannot rebuild) are checked.
  ScratchDir dir;
  WriteBytes(dir / "disc.bin.ecm", EncodeEcm(flip(CheckedMode1(kIso), {{7, 500}})));
  RecordingReporter report;
  EXPECT_EQ(ConvertImage(dir / "disc.bin.ecm", "", report), kExitOk) << report.Said();
  EXPECT_EQ(report.warnings.back(), (dir / "disc.bin.ecm") +
                                        ": track 01: 1 of 40 sectors fail their check (first at "
                                        "00:02:07)");
}

}  // namespace
