// The built tool, run as a user runs it: exit codes and what it prints.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/tool_command.h"
#include "disc/alcohol_fixture.h"
#include "disc/cue_fixture.h"
#include "disc/ecm_fixture.h"
#include "disc/nrg_fixture.h"
#include "platform/file.h"
#include "support/run_process.h"

namespace {

#ifdef _WIN32
const std::string kTool = "bin2ISO";
#else
const std::string kTool = "bin2iso";
#endif

ProcessResult RunTool(const std::vector<std::string>& args) {
  return RunProcess(BIN2ISO_EXE, args);
}

TEST(CliTest, HelpGoesToStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"-h"}, {"--help"}, {"/?"}}) {
    ProcessResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind(kTool + " 1.01: ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(CliTest, VersionGoesToStandardOutput) {
  ProcessResult run = RunTool({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kTool + " 1.01\n");
}

TEST(CliTest, WrongArgumentsGiveOneLineAndTheHint) {
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"disc.cue", "-c"}, "-c needs one BIN file or folder"},
      {{"-r"}, "no image or folder given"},
      {{"disc.cue", "-o"}, "-o needs an output folder"},
      {{"-o", "a", "disc.cue", "-o", "b"}, "-o given twice"},
      {{"-j", "0", "disc.chd"}, "-j needs a number of threads from 1 to 64"},
      {{"-j", "65", "disc.chd"}, "-j needs a number of threads from 1 to 64"},
      {{"disc.chd", "-j", "2x"}, "-j needs a number of threads from 1 to 64"},
      {{"disc.chd", "-j"}, "-j needs a number of threads from 1 to 64"},
      {{"disc.chd", "--parent"}, "--parent needs a CHD image"},
      {{"--parent", "a.chd", "--parent", "b.chd", "disc.chd"}, "--parent given twice"},
      {{"disc.cue", "--to"}, "--to needs cue or iso"},
      {{"--to", "bin", "disc.cue"}, "--to takes cue or iso, not 'bin'"},
      {{"a.cue", "b.cue", "-c", "c.bin"},
       "-c writes one CUE sheet: " + kTool + " <cuefile> -c <binfile or folder>"},
  };
  for (const auto& c : cases) {
    ProcessResult run = RunTool(c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, kTool + ": " + c.problem + "\nRun '" + kTool + " --help' for usage.\n");
    EXPECT_EQ(run.out, "");
  }
}

// --to cue: the track file and the sheet, the sheet last.
TEST(CliTest, WritesTheFilesOfARip) {
  ScratchDir dir;
  WriteBytes(dir / "disc.iso", MakeIso(40));
  ProcessResult run = RunTool({"--to", "cue", dir / "disc.iso"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "track 01 (MODE1/2048) -> " + (dir / "disc.bin") + ": done\nCUE sheet -> " +
                         (dir / "disc.cue") + ": done\n");
  EXPECT_EQ(ReadBytes(dir / "disc.bin").size(), 40u * 2352);
  EXPECT_EQ(ReadBytes(dir / "disc.cue"),
            "FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
}

TEST(CliTest, ConvertsAndSaysSo) {
  ScratchDir dir;
  fs::create_directories(dir / "my rips");
  std::string folder = dir / "my rips" + std::string(1, kPathSeparator);
  WriteBytes(folder + "my disc.bin", MakeIso(40));
  WriteBytes(folder + "my disc.cue",
             "FILE \"my disc.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  ProcessResult run = RunTool({folder + "my disc.cue", folder});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "track 01 (MODE1/2048) -> " + folder + "my disc.iso: done\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ReadBytes(folder + "my disc.iso") == MakeIso(40));

  ProcessResult again = RunTool({folder + "my disc.cue", "-c", folder});
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_EQ(again.err, "error: " + folder +
                           "my disc.cue exists already; bin2ISO never overwrites a CUE sheet\n");
}

// Names in any language, in sheets in either encoding. On Windows the
// manifest lets them reach the tool whole; it prints them in UTF-8.
TEST(CliTest, ConvertsSheetsNamedInAnyLanguage) {
  const struct {
    std::string name;
    std::string file_line;
  } cases[] = {
      {"ディスク", "FILE \"ディスク.bin\" BINARY\n"},
      {"Grüße",
       "\xEF\xBB\xBF"
       "FILE \"Grüße.bin\" BINARY\n"},
      {"Grüße",
       "FILE \"Gr\xFC\xDF"
       "e.bin\" BINARY\n"},  // code page 1252
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / (c.name + ".bin"), MakeIso(20));
    WriteBytes(dir / (c.name + ".cue"), c.file_line + "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
    ProcessResult run = RunTool({dir / (c.name + ".cue")});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "track 01 (MODE1/2048) -> " + (dir / (c.name + ".iso")) + ": done\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ReadBytes(dir / (c.name + ".iso")) == MakeIso(20)) << c.name;
  }
}

TEST(CliTest, ConvertsAnNrgImage) {
  ScratchDir dir;
  NrgFixtureTrack track;
  track.sector_size = 2352;
  track.sectors = WrapSectors(MakeIso(20), Wrap::kMode1Raw);
  WriteBytes(dir / "disc.NRG", MakeNrg({NrgVersion::k2, {{track}}, false, true}).bytes);
  ProcessResult run = RunTool({dir / "disc.NRG"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "track 01 (MODE1/2352) -> " + (dir / "disc.iso") + ": done\n");
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") == MakeIso(20));
}

// The lines of a text that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A collection in a folder: its sheets and images each once, a BIN that a
// sheet names with its sheet, a BIN without a sheet on its own; a broken rip
// does not stop the others, and the summary says how each went.
TEST(CliTest, ConvertsACollection) {
  ScratchDir dir;
  const std::string rips = dir / "rips" + std::string(1, kPathSeparator);
  fs::create_directories(rips + "more");
  const std::string iso = MakeIso(20);
  const std::string track = " BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n";
  WriteBytes(rips + "Alpha.cue", "FILE \"Alpha Data.bin\"" + track);
  WriteBytes(rips + "Alpha Data.bin", iso);
  WriteBytes(rips + "Beta.bin", WrapSectors(iso, Wrap::kMode1Raw));
  WriteBytes(rips + "Delta.cue", "FILE \"Delta (Track 2).bin\"" + track);
  WriteBytes(rips + "Gamma.nrg",
             MakeNrg({NrgVersion::k2, {{DataTrack(2048, iso)}}, false, true}).bytes);
  WriteBytes(rips + "notes.txt", "not an image");
  WriteBytes(rips + "more" + kPathSeparator + "Zeta.cue", "FILE \"Zeta.bin\"" + track);
  WriteBytes(rips + "more" + kPathSeparator + "Zeta.bin", iso);

  ProcessResult run = RunTool({dir / "rips"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "["),
            (std::vector<std::string>{"[1/4] Alpha.cue", "[2/4] Beta.bin", "[3/4] Delta.cue",
                                      "[4/4] Gamma.nrg"}));
  EXPECT_EQ(LinesStartingWith(run.out, "4 images"),
            std::vector<std::string>{"4 images: 2 converted, 1 with warnings, 1 failed: "
                                     "Delta.cue (line 1: cannot find Delta (Track 2).bin)"});
  for (const char* name : {"Alpha.iso", "Beta.iso", "Gamma.iso"}) {
    EXPECT_TRUE(ReadBytes(rips + name) == iso) << name;
  }
  EXPECT_FALSE(fs::exists(rips + "Alpha Data.iso"))
      << "a BIN its sheet names is not converted alone";
  EXPECT_FALSE(fs::exists(rips + "more" + kPathSeparator + "Zeta.iso"));

  // -r goes into the subfolders; -o puts every output in one folder.
  fs::create_directories(dir / "isos");
  ProcessResult all = RunTool({"-r", "-o", dir / "isos", dir / "rips"});
  EXPECT_EQ(all.exit_code, 2) << all.err;
  EXPECT_EQ(LinesStartingWith(all.out, "5 images"),
            std::vector<std::string>{"5 images: 3 converted, 1 with warnings, 1 failed: "
                                     "Delta.cue (line 1: cannot find Delta (Track 2).bin)"});
  for (const char* name : {"Alpha.iso", "Beta.iso", "Gamma.iso", "Zeta.iso"}) {
    EXPECT_TRUE(ReadBytes(dir / "isos" + std::string(1, kPathSeparator) + name) == iso) << name;
  }

  // The summary leaves an image's name off its reason, but not a word that
  // merely starts with the same letters.
  ProcessResult missing = RunTool({"a", "b", "c"});
  const std::vector<std::string> summary = LinesStartingWith(missing.out, "3 images");
  ASSERT_EQ(summary.size(), 1u) << missing.out;
  EXPECT_NE(summary[0].find(", c (cannot open c: "), std::string::npos) << summary[0];
}

// Where make_link_loops.sh made its folders, in this platform's form.
std::string LinkLoops() {
  const char* folder = std::getenv("MORVENKO_LINK_LOOPS");
  return folder == nullptr ? "" : folder;
}

// Each folder is searched once, however many links lead to it or however
// often it is given: links that lead round end at once, each said.
TEST(CliTest, EachFolderIsSearchedOnce) {
  if (LinkLoops().empty()) GTEST_SKIP() << "needs the folders of make_link_loops.sh";
  const std::string sep(1, kPathSeparator);
  const std::string r = LinkLoops() + sep + "r";
  const std::string track = " BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n";
  WriteBytes(r + sep + "disc.bin", MakeIso(20));
  WriteBytes(r + sep + "disc.cue", "FILE disc.bin" + track);
  WriteBytes(r + sep + "sub" + sep + "deeper.bin", MakeIso(20));
  WriteBytes(r + sep + "sub" + sep + "deeper.cue", "FILE deeper.bin" + track);
  const std::string links = "warning: skipped " + r + sep + "s1: it is the folder " + r +
                            ", searched already\n" + "warning: skipped " + r + sep +
                            "s2: it is the folder " + r + ", searched already\n" +
                            "warning: skipped " + r + sep + "sub" + sep + "up: it is the folder " +
                            r + ", searched already\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-r", r}, links},
      {{"-r", r, r + sep + "s1" + sep + "s2"},
       links + "warning: skipped " + r + sep + "s1" + sep + "s2: it is the folder " + r +
           ", searched already\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = {"-o", dir / ""};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(LinesStartingWith(run.out, "2 images"),
              std::vector<std::string>{"2 images: 2 converted, 0 with warnings, 0 failed"})
        << run.out;
    EXPECT_EQ(Listing(dir / ""), (std::vector<std::string>{"deeper.iso", "disc.iso"}));
  }
}

// Every folder given is converted, two of them too; of two arguments, the
// second is the output folder when the first is an image and the second
// names none; after "--" every argument is an image or a folder.
TEST(CliTest, FoldersGivenAreConvertedAndTheOutputFolderOfOldStands) {
  const std::string sep(1, kPathSeparator);
  const std::string track = " BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n";
  const struct {
    std::vector<std::string> args;  // "A", "B" and "out" are folders
    std::vector<std::string> isos;  // where the ISO images go, "-.iso" in the working folder
    int exit_code = 0;
  } cases[] = {
      {{"-r", "A", "B"}, {"A/a.iso", "B/b.iso"}},
      {{"A", "B"}, {"A/a.iso", "B/b.iso"}},
      {{"A", "B", "out"}, {"A/a.iso", "B/b.iso"}, 2},  // out: it holds no image
      {{"A/a.cue", "B"}, {"B/a.iso"}},
      {{"A/a.cue", "out" + sep}, {"out/a.iso"}},
      {{"-o", "out", "A/a.cue", "B"}, {"out/a.iso", "out/b.iso"}},
      {{"--", "-.cue", "A", "B"}, {"-.iso", "A/a.iso", "B/b.iso"}},
  };
  WriteBytes("-.bin", MakeIso(20));
  WriteBytes("-.cue", "FILE -.bin" + track);
  for (const auto& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      const bool ours =
          arg.rfind("A", 0) == 0 || arg.rfind("B", 0) == 0 || arg.rfind("out", 0) == 0;
      args.push_back(ours ? dir / arg : arg);
      for (char& ch : args.back()) ch = ch == '/' ? kPathSeparator : ch;
    }
    for (const char* name : {"A", "B", "out"}) fs::create_directories(dir / name);
    for (const char* name : {"a", "b"}) {
      const std::string folder = dir / (std::string(1, static_cast<char>(name[0] - 32)) + sep);
      WriteBytes(folder + name + ".bin", MakeIso(20));
      WriteBytes(folder + name + ".cue", "FILE " + std::string(name) + ".bin" + track);
    }
    ProcessResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << ": " << run.err;
    std::vector<std::string> isos;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "")) {
      if (entry.path().extension() == ".iso") {
        isos.push_back(fs::relative(entry.path(), dir / "").generic_string());
      }
    }
    if (fs::exists("-.iso")) isos.push_back("-.iso");
    fs::remove("-.iso");
    std::sort(isos.begin(), isos.end());
    EXPECT_EQ(isos, c.isos) << c.args[1];
  }
  fs::remove("-.bin");
  fs::remove("-.cue");
}

// No image of a run writes over a file that another image of the run reads,
// whichever is converted first: given one by one, in a folder, and with -r.
TEST(CliTest, NoImageTakesAFileFromUnderAnother) {
  ScratchDir dir;
  const std::string rips = dir / "rips" + std::string(1, kPathSeparator);
  fs::create_directories(rips);
  const std::string iso = MakeIso(20);
  WriteBytes(rips + "game.cue",
             "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  WriteBytes(rips + "game.bin", WrapSectors(iso, Wrap::kMode1Raw));
  WriteBytes(rips + "gameiso.cue",
             "FILE \"game.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  const std::string earlier = MakeIso(30);
  WriteBytes(rips + "game.iso", earlier);
  const std::vector<std::vector<std::string>> runs = {
      {rips + "game.cue", rips + "gameiso.cue"}, {dir / "rips"}, {"-r", dir / "rips"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    fs::remove(rips + "gameiso.iso");
    ProcessResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(LinesStartingWith(run.err, "error: "),
              std::vector<std::string>{"error: " + rips + "game.cue: its output " + rips +
                                       "game.iso would replace " + rips + "game.iso, which " +
                                       rips + "gameiso.cue reads; it was left as it is"});
    EXPECT_TRUE(ReadBytes(rips + "game.iso") == earlier) << "game.iso was replaced";
    EXPECT_TRUE(ReadBytes(rips + "gameiso.iso") == earlier);
  }
}

// What fails for a cause of its own is said so, however its outputs' names
// stand; outputs whose names an earlier image took are refused, naming it;
// the summary names each image as the folder walked holds it.
TEST(CliTest, OutputNamesCollideOnlyAfterTheImagesCheck) {
  ScratchDir dir;
  const std::string sep(1, kPathSeparator);
  const std::string rips = dir / "rips" + sep;
  for (const char* sub : {"a", "b", "c"}) fs::create_directories(rips + sub);
  const std::string track = "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n";
  for (const char* sub : {"a", "c"}) {
    WriteBytes(rips + sub + sep + "disc.cue", track);
    WriteBytes(rips + sub + sep + "disc.bin", MakeIso(20));
  }
  WriteBytes(rips + "b" + sep + "disc.cue",
             "FILE \"missing.bin\" BINARY\nTRACK 01 MODE1/2048\n"
             "INDEX 01 00:00:00\n");
  fs::create_directories(dir / "isos");
  ProcessResult run = RunTool({"-r", "-o", dir / "isos", dir / "rips"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(LinesStartingWith(run.err, "error: "),
            (std::vector<std::string>{
                "error: " + rips + "b" + sep + "disc.cue line 1: cannot find missing.bin",
                "error: " + rips + "c" + sep + "disc.cue: its outputs would take the names of " +
                    "those of " + rips + "a" + sep + "disc.cue, converted before it; it was left " +
                    "as it is"}));
  EXPECT_EQ(LinesStartingWith(run.out, "3 images"),
            std::vector<std::string>{"3 images: 1 converted, 0 with warnings, 2 failed: b" + sep +
                                     "disc.cue (line 1: cannot find missing.bin), c" + sep +
                                     "disc.cue (its outputs would take the names of those of " +
                                     rips + "a" + sep +
                                     "disc.cue, converted before it; it was "
                                     "left as it is)"});
}

// An image that should give outputs and gives none fails with its reason:
// an Alcohol image whose track lists no data file, given by its descriptor,
// by its data file, and in a folder, where it counts once.
TEST(CliTest, AnImageThatGivesNothingFails) {
  ScratchDir dir;
  AlcoholImage image = MakeAlcohol({{{{Wrap::kMode1Raw, MakeIso(20), 0}}}});
  image.mds.replace(image.track_blocks[0] + 0x30, 4, std::string(4, '\0'));
  fs::create_directories(dir / "rips");
  const std::string rips = dir / "rips" + std::string(1, kPathSeparator);
  WriteBytes(rips + "disc.mds", image.mds);
  WriteBytes(rips + "disc.mdf", image.mdf);
  const std::string why = rips +
                          "disc.mds: none of its tracks lies in a file that can be read; "
                          "nothing was written";
  for (const std::string& given : {rips + "disc.mds", rips + "disc.mdf"}) {
    ProcessResult run = RunTool({given});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.err, "error: " + why + "\n");
  }
  ProcessResult folder = RunTool({"-r", dir / "rips"});
  EXPECT_EQ(folder.exit_code, 2) << folder.err;
  EXPECT_EQ(LinesStartingWith(folder.out, "1 image"),
            std::vector<std::string>{"1 image: 0 converted, 0 with warnings, 1 failed: disc.mds "
                                     "(none of its tracks lies in a file that can be read; nothing "
                                     "was written)"})
      << folder.out << folder.err;
  EXPECT_EQ(Listing(dir / "rips"), (std::vector<std::string>{"disc.mdf", "disc.mds"}));
}

// A disc of a data track and an audio track with its pregap, as one NRG
// image and as a per-track rip, each in a folder of its own.
struct TwoRips {
  std::string nrg, cue;
};

TwoRips WriteTwoRips(const ScratchDir& dir) {
  const FixtureDisc disc = {
      {{{Wrap::kMode1Raw, MakeIso(20), 0}, {Wrap::kAudio, AudioSectors(10, 3), 150}}}};
  fs::create_directories(dir / "nrg");
  fs::create_directories(dir / "cue");
  const std::string nrg = dir / "nrg" + std::string(1, kPathSeparator);
  const std::string cue = dir / "cue" + std::string(1, kPathSeparator);
  WriteBytes(nrg + "disc.nrg", MakeNrg(disc).bytes);
  CueImage rip = MakeCue(disc, "disc");
  for (const auto& [name, bytes] : rip.bins) WriteBytes(cue + name, bytes);
  WriteBytes(cue + "disc.cue", rip.sheet);
  return {nrg + "disc.nrg", cue + "disc.cue"};
}

// --hash: a DAT line for each file, and for an image of one file of raw
// sectors, one for each track as a per-track rip keeps it: the same lines
// as that rip's own files.
TEST(CliTest, HashLinesAreThoseOfARipsFiles) {
  ScratchDir dir;
  const TwoRips rips = WriteTwoRips(dir);
  ProcessResult nrg = RunTool({"--hash-only", rips.nrg});
  ProcessResult cue = RunTool({"--hash-only", rips.cue});
  ASSERT_EQ(nrg.exit_code, 0) << nrg.err;
  ASSERT_EQ(cue.exit_code, 0) << cue.err;
  const std::vector<std::string> nrg_lines = LinesStartingWith(nrg.out, "<rom ");
  const std::vector<std::string> cue_lines = LinesStartingWith(cue.out, "<rom ");
  ASSERT_EQ(nrg_lines.size(), 3u) << nrg.out;
  ASSERT_EQ(cue_lines.size(), 3u) << cue.out;
  EXPECT_EQ(nrg_lines[0].rfind("<rom name=\"disc.nrg\" size=\"", 0), 0u) << nrg_lines[0];
  EXPECT_EQ(std::vector<std::string>(nrg_lines.begin() + 1, nrg_lines.end()),
            std::vector<std::string>(cue_lines.begin() + 1, cue_lines.end()));
  EXPECT_FALSE(fs::exists(dir / "nrg" + std::string(1, kPathSeparator) + "disc.iso"));
#ifndef _WIN32
  // The same checksums from another maker of them.
  ProcessResult python = RunProcess(
      "/usr/bin/python3",
      {"-c",
       "import hashlib, os, sys, zlib\n"
       "for path in sys.argv[1:]:\n"
       "    data = open(path, 'rb').read()\n"
       "    print('<rom name=\"%s\" size=\"%d\" crc=\"%08x\" md5=\"%s\" sha1=\"%s\"/>' % ("
       "os.path.basename(path), len(data), zlib.crc32(data), hashlib.md5(data).hexdigest(), "
       "hashlib.sha1(data).hexdigest()))\n",
       rips.cue, dir / "cue/disc (Track 1).bin", dir / "cue/disc (Track 2).bin"});
  EXPECT_EQ(LinesStartingWith(python.out, "<rom "), cue_lines) << python.err;
#endif
}

// A file that the sheet names but that no conversion reads (a WAVE file)
// still gets the checksums of its bytes, not those of nothing.
TEST(CliTest, HashLinesCoverFilesThatAreNotRead) {
  ScratchDir dir;
  WriteBytes(dir / "disc.bin", MakeIso(20));
  WriteBytes(dir / "song.wav", "RIFF and a song that the sheet names but no conversion reads");
  WriteBytes(dir / "disc.cue",
             "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
             "FILE \"song.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
  ProcessResult run = RunTool({"--hash-only", dir / "disc.cue"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(LinesStartingWith(run.out, "<rom name=\"song.wav\""),
            std::vector<std::string>{"<rom name=\"song.wav\" size=\"60\" crc=\"75eecd23\" "
                                     "md5=\"2774c6ba9a6700ec5ae18b17afb75050\" "
                                     "sha1=\"5628942ba4ca48d4cbfad933825104730a936c5b\"/>"});
}

// --dat: each image held to a DAT of good dumps, by its tracks' checksums.
TEST(CliTest, ImagesAreHeldToADat) {
  ScratchDir dir;
  const TwoRips rips = WriteTwoRips(dir);
  const std::vector<std::string> lines =
      LinesStartingWith(RunTool({"--hash-only", rips.cue}).out, "<rom ");
  ASSERT_EQ(lines.size(), 3u);
  auto dat = [](const std::string& game, const std::string& roms) {
    return "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"" + game + "\">\n" + roms +
           "</game>\n</datafile>\n";
  };
  std::string changed = lines[2];
  changed.replace(changed.find("sha1=\"") + 6, 4, "0000");
  WriteBytes(dir / "good.dat", dat("A Disc (World)", lines[1] + "\n" + lines[2] + "\n"));
  WriteBytes(dir / "bad.dat", dat("A Disc (World)", lines[1] + "\n" + changed + "\n"));
  WriteBytes(dir / "other.dat",
             dat("Another Disc", "<rom name=\"x.bin\" size=\"1\" crc=\"00000000\"/>\n"));
  WriteBytes(dir / "broken.dat", "<datafile>\n<game name=\"x\">\n<rom name=\"y\"\n</datafile>\n");
  // The good DAT as ClrMamePro text: rom ( name "..." size "..." ... ).
  auto text_rom = [](std::string line) {
    line.replace(0, 5, "rom ( ");
    for (size_t at; (at = line.find("=\"")) != std::string::npos;) line.replace(at, 1, " ");
    return line.replace(line.size() - 2, 2, " )\n");
  };
  WriteBytes(dir / "good.text.dat",
             "clrmamepro ( name \"Test\" )\ngame ( name \"A Disc (World)\"\n" + text_rom(lines[1]) +
                 text_rom(lines[2]) + ")\n");
  const struct {
    const char* dat;
    std::string said;
    int exit_code;  // with --require-match
  } cases[] = {
      {"good.dat", "disc.nrg: verified: every track matches 'A Disc (World)'", 0},
      {"good.text.dat", "disc.nrg: verified: every track matches 'A Disc (World)'", 0},
      {"bad.dat", "disc.nrg: track 02 differs from 'disc (Track 2).bin'", 4},
      {"other.dat", "disc.nrg: not in the DAT", 4},
  };
  for (const auto& c : cases) {
    ProcessResult run = RunTool({"--dat", dir / c.dat, rips.nrg});
    EXPECT_EQ(run.exit_code, 0) << c.dat << ": " << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "disc.nrg: "), std::vector<std::string>{c.said})
        << run.out;
    EXPECT_EQ(RunTool({"--hash-only", "--dat", dir / c.dat, "--require-match", rips.nrg}).exit_code,
              c.exit_code)
        << c.dat;
  }
  // XmlLite in Wine fails on a DOCTYPE with declarations of its own: such a
  // DAT is refused before, alike on both systems.
  WriteBytes(dir / "declares.dat",
             "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ELEMENT datafile ANY>\n]>\n" +
                 dat("A Disc (World)", lines[1] + "\n" + lines[2] + "\n").substr(22));
  const struct {
    const char* dat;
    std::string error;
  } refused[] = {
      {"broken.dat", " is not well-formed XML (line "},
      {"declares.dat",
       " cannot be read as a DAT file (line 2: a DOCTYPE with declarations of its own, which is "
       "not read)"},
  };
  for (const auto& c : refused) {
    ProcessResult run = RunTool({"--dat", dir / c.dat, rips.nrg});
    EXPECT_EQ(run.exit_code, 2) << c.dat;
    EXPECT_EQ(run.err.rfind("error: " + (dir / c.dat) + c.error, 0), 0u) << run.err;
  }
}

// A good dump squeezed with ECM is held to the DAT by the bytes it was made
// from, alone and through its sheet; its --hash lines name it as the DAT does.
TEST(CliTest, AnEcmFileIsHeldToTheDatAsTheFileItWasMadeFrom) {
  ScratchDir dir;
  const std::string bin = WrapSectors(MakeIso(20), Wrap::kMode1Raw);
  WriteBytes(dir / "good.bin", bin);
  const std::vector<std::string> lines =
      LinesStartingWith(RunTool({"--hash-only", dir / "good.bin"}).out, "<rom name=\"good.bin\"");
  // The file's line, then its one track's, named as a rip names it.
  ASSERT_EQ(lines.size(), 2u);
  std::string rom = lines[0];
  rom.replace(0, std::string("<rom name=\"good.bin\"").size(), "<rom name=\"Title (USA).bin\"");
  WriteBytes(dir / "title.dat",
             "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"Title (USA)\">\n" + rom +
                 "\n</game>\n</datafile>\n");
  fs::remove(dir / "good.bin");
  WriteBytes(dir / "good.bin.ecm", EncodeEcm(bin));
  WriteBytes(dir / "good.cue",
             "FILE \"good.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  for (const char* image : {"good.bin.ecm", "good.cue"}) {
    ProcessResult run =
        RunTool({"--hash-only", "--dat", dir / "title.dat", "--require-match", dir / image});
    EXPECT_EQ(run.exit_code, 0) << image << ": " << run.out << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, image + std::string(": ")),
              std::vector<std::string>{image + std::string(": verified: every track matches "
                                                           "'Title (USA)'")})
        << run.out;
    EXPECT_EQ(LinesStartingWith(run.out, "<rom name=\"good.bin\""), lines) << image;
  }
}

// What a newcomer gives in a sheet's place is said in a few lines.
TEST(CliTest, WhatIsNoSheetIsSaidBriefly) {
  ScratchDir dir;
  WriteBytes(dir / "disc.cue", WrapSectors(MakeIso(20), Wrap::kMode1Raw));
  std::string prose;
  for (int line = 1; line <= 15; ++line) prose += "Line " + std::to_string(line) + " of a letter\n";
  WriteBytes(dir / "letter.cue", prose);
  WriteBytes(dir / "afile", "a file");

  ProcessResult binary = RunTool({dir / "disc.cue"});
  EXPECT_EQ(binary.exit_code, 2);
  EXPECT_EQ(binary.err, "error: " + (dir / "disc.cue") +
                            " is binary data, not a CUE sheet; a BIN image given as .bin converts "
                            "without one\n");

  ProcessResult letter = RunTool({dir / "letter.cue"});
  EXPECT_EQ(letter.exit_code, 2);
  EXPECT_EQ(LinesStartingWith(letter.err, "warning: ").size(), 11u) << letter.err;
  EXPECT_EQ(LinesStartingWith(letter.err, "warning: ").back(),
            "warning: " + (dir / "letter.cue") + ": and 5 more lines not understood");

  // A file is no folder, with the separator of a folder or without.
  WriteBytes(dir / "ok.cue", "FILE ok.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  WriteBytes(dir / "ok.bin", MakeIso(20));
  for (const std::string& output :
       {dir / "afile", dir / "afile" + std::string(1, kPathSeparator)}) {
    ProcessResult run = RunTool({dir / "ok.cue", output});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "error: " + output + " is not a folder\n");
  }
}

TEST(CliTest, BadInputAndFailedWritesHaveTheirExitCodes) {
  ScratchDir dir;
  WriteBytes(dir / "bad.cue", "FILE d.bin BINARY\nTRAK 01 AUDIO\n");
  ProcessResult bad = RunTool({dir / "bad.cue"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "warning: " + (dir / "bad.cue") + " line 2: unknown command 'TRAK' ignored\n" +
                         "error: " + (dir / "bad.cue") + " line 1: FILE 'd.bin' has no TRACK\n");

  // A sheet that is there but cannot be read: reading this file always fails.
#ifdef _WIN32
  ProcessResult unreadable = RunTool({"Z:\\proc\\self\\clear_refs"});
#else
  ProcessResult unreadable = RunTool({"/proc/self/clear_refs"});
#endif
  EXPECT_EQ(unreadable.exit_code, 3) << unreadable.err;
  EXPECT_EQ(unreadable.err.rfind("error: cannot read ", 0), 0u) << unreadable.err;

  WriteBytes(dir / "lost.cue", "FILE lost.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  ProcessResult lost = RunTool({dir / "lost.cue"});
  EXPECT_EQ(lost.exit_code, 2);
  EXPECT_EQ(lost.err, "error: " + (dir / "lost.cue") + " line 1: cannot find lost.bin\n");

  // Nothing can be created in /proc, not even by root.
  WriteBytes(dir / "disc.bin", MakeIso(20));
  WriteBytes(dir / "disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
#ifdef _WIN32
  ProcessResult failed = RunTool({dir / "disc.cue", "Z:\\proc"});
#else
  ProcessResult failed = RunTool({dir / "disc.cue", "/proc"});
#endif
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(failed.err.rfind("error: cannot create ", 0), 0u) << failed.err;
}

// Only regular files are read: a folder, a device or a pipe is refused at
// once, as the sheet, as one of its files or as the BIN of -c.
TEST(CliTest, OnlyFilesAreRead) {
  ScratchDir dir;
  const std::string track = " BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n";
#ifdef _WIN32
  const std::string device = "NUL";
  const std::string device_beside_sheet = dir / "NUL";  // the same device, in every folder
#else
  const std::string device = "/dev/zero";
  const std::string device_beside_sheet = device;
#endif
  fs::create_directories(dir / "folder.cue");
  fs::create_directories(dir / "folder.bin");
  WriteBytes(dir / "folder-file.cue", "FILE folder.bin" + track);
  WriteBytes(dir / "device.cue", "FILE \"" + device + "\"" + track);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  std::vector<Case> cases = {
      // A folder is where images are looked for, whatever its name.
      {{dir / "folder.cue"}, (dir / "folder.cue") + ": it holds no image"},
      {{dir / "folder-file.cue"}, (dir / "folder.bin") + " is a folder, not a file"},
      {{dir / "device.cue"}, device_beside_sheet + " is a device or a pipe, not a file"},
      {{dir / "new.cue", "-c", device}, device + " is a device or a pipe, not a file"},
  };
#ifdef _WIN32
  // Names that Windows keeps for devices, in every folder: not opened at all.
  for (const char* name : {"CON", "con.bin", "Lpt1.txt", "AUX", "PRN .bin", "COM9"}) {
    const std::string sheet = dir / ("device-" + std::to_string(cases.size()) + ".cue");
    WriteBytes(sheet, "FILE \"" + std::string(name) + "\"" + track);
    cases.push_back({{sheet}, (dir / name) + " is a device or a pipe, not a file"});
  }
#else
  // A pipe without a writer would block a reader forever.
  ASSERT_EQ(mkfifo((dir / "fifo.cue").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  WriteBytes(dir / "fifo-file.cue", "FILE fifo.bin" + track);
  cases.push_back({{dir / "fifo.cue"}, (dir / "fifo.cue") + " is a device or a pipe, not a file"});
  cases.push_back(
      {{dir / "fifo-file.cue"}, (dir / "fifo.bin") + " is a device or a pipe, not a file"});
  cases.push_back({{dir / "new.cue", "-c", dir / "fifo.bin"},
                   (dir / "fifo.bin") + " is a device or a pipe, not a file"});
#endif
  for (const Case& c : cases) {
    ProcessResult run = RunTool(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.args[0];
    EXPECT_EQ(run.err, "error: " + c.error + "\n");
  }
  EXPECT_FALSE(fs::exists(dir / "new.cue"));
}

// -c names the BIN from the sheet's own folder, so that the sheet works from
// wherever it is read.
TEST(CliTest, ASheetWrittenForABinElsewhereWorksFromAnyFolder) {
  ScratchDir dir;
  const std::string separator(1, kPathSeparator);
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  WriteBytes(dir / "in" + separator + "disc.bin", WrapSectors(MakeIso(20), Wrap::kMode1Raw));
  // Relative names, from the folder the test runs in.
  const std::string cue = fs::relative(dir / "out" + separator + "disc.cue").string();
  const std::string bin = fs::relative(dir / "in" + separator + "disc.bin").string();
  ProcessResult made = RunTool({cue, "-c", bin});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string sheet = ReadBytes(cue);
  EXPECT_EQ(sheet.substr(0, sheet.find('\r')),
            "FILE \".." + separator + "in" + separator + "disc.bin\" BINARY");

  ProcessResult converted = RunTool({dir / "out" + separator + "disc.cue"});
  EXPECT_EQ(converted.exit_code, 0) << converted.err;
  EXPECT_TRUE(ReadBytes(dir / "out" + separator + "disc.iso") == MakeIso(20));
}

// 8 GiB of a sparse BIN, and its sheet: a run long enough to be stopped
// partway.
void WriteABigImage(const std::string& folder, const std::string& name) {
  File big;
  ASSERT_EQ(big.CreateNew(folder + name + ".bin"), File::Created::kYes) << SystemErrorText();
  ASSERT_TRUE(big.SeekTo((uint64_t{8} << 30) - 2048));
  ASSERT_TRUE(big.Write(std::string(2048, 'b').data(), 2048));
  ASSERT_TRUE(big.Close());
  WriteBytes(folder + name + ".cue",
             "FILE " + name + ".bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
}

// Whether the file appears and holds bytes within 20 seconds.
bool HoldsBytesSoon(const std::string& path) {
  for (int waited_ms = 0; waited_ms < 20000; waited_ms += 5) {
    std::error_code error;
    if (fs::file_size(path, error) > 0 && !error) return true;
#ifdef _WIN32
    Sleep(5);
#else
    usleep(5000);
#endif
  }
  return false;
}

#ifndef _WIN32
// Starts the tool as RunProcess does, but returns at once. The signals
// that end runs are at their defaults in it, whatever the test's are (a
// shell starts a job in the background with SIGINT ignored).
pid_t Start(const std::vector<std::string>& args) {
  std::vector<std::string> words = {BIN2ISO_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "run-out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, "run-err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  if (posix_spawn(&child, BIN2ISO_EXE, &files, &attributes, argv.data(), environ) != 0) child = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return child;
}

// Waits up to 20 seconds for the tool to end, then ends it; what it did, as
// RunProcess gives it.
ProcessResult Finish(pid_t child) {
  ProcessResult result;
  int status = 0;
  for (int waited_ms = 0; waitpid(child, &status, WNOHANG) == 0; waited_ms += 5) {
    if (waited_ms == 20000) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.exit_code = kHung;
      break;
    }
    usleep(5000);
  }
  if (result.exit_code != kHung) {
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = ReadBytes("run-out.txt");
  result.err = ReadBytes("run-err.txt");
  return result;
}

// A run killed partway leaves its .part; the next run for the same output
// removes it and says so.
TEST(CliTest, WhatAKilledRunLeftGoesWithTheNextRun) {
  ScratchDir dir;
  WriteABigImage(dir / "", "disc");
  const std::string part = dir / "disc.iso.morvenko.part";
  const pid_t child = Start({dir / "disc.cue"});
  ASSERT_NE(child, -1);
  const bool writing = HoldsBytesSoon(part);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(writing) << "the run ended before it could be killed";

  WriteBytes(dir / "small.bin", MakeIso(20));
  WriteBytes(dir / "disc.cue", "FILE small.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  ProcessResult run = RunTool({dir / "disc.cue"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.rfind("warning: removed 1 unfinished file (", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(") that an earlier run left for " + (dir / "disc.iso")), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") == MakeIso(20));
}

// SIGINT, SIGTERM and SIGHUP stop a run where it can clean up: the .part of
// the output being written goes, no later image is begun, one line says
// what was left undone, and the run ends by the same signal (the shell's
// 130, 143 and 129).
TEST(CliTest, ASignalEndsTheRunWithoutItsUnfinishedOutput) {
  const struct {
    int signal_number;
    bool folder;  // the folder of images given, rather than the big image alone
  } cases[] = {{SIGINT, false}, {SIGTERM, true}, {SIGHUP, false}, {SIGINT, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.folder ? ", a folder" : ""));
    ScratchDir dir;
    fs::create_directories(dir / "rips");
    const std::string rips = dir / "rips" + std::string(1, kPathSeparator);
    WriteABigImage(rips, "big");
    for (const char* name : {"more", "most"}) {
      WriteBytes(rips + name + ".bin", MakeIso(20));
      WriteBytes(rips + name + ".cue", "FILE " + std::string(name) +
                                           ".bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
    }
    const pid_t child = Start({c.folder ? dir / "rips" : rips + "big.cue"});
    ASSERT_NE(child, -1);
    const bool writing = HoldsBytesSoon(rips + "big.iso.morvenko.part");
    kill(child, c.signal_number);
    const ProcessResult run = Finish(child);
    ASSERT_TRUE(writing) << "the run ended before the signal: " << run.out;
    EXPECT_EQ(run.exit_code, 128 + c.signal_number) << run.err;
    const std::string said = "interrupted: " + rips + "big.iso was not written" +
                             (c.folder ? "; 3 images were not converted" : "");
    EXPECT_EQ(LinesStartingWith(run.out, "interrupted"), std::vector<std::string>{said}) << run.out;
    EXPECT_EQ(LinesStartingWith(run.err, "error: "), std::vector<std::string>{}) << run.err;
    EXPECT_EQ(Listing(rips), (std::vector<std::string>{"big.bin", "big.cue", "more.bin", "more.cue",
                                                       "most.bin", "most.cue"}));
  }
}

// A folder that cannot be read, three levels down, is skipped with a
// warning that names it; the others are converted, and the exit code says
// that a read failed. Root reads any folder: as root, the tool runs as
// nobody.
TEST(CliTest, AFolderThatCannotBeReadIsSkipped) {
  ScratchDir dir;
  const std::string sep(1, kPathSeparator);
  const std::string rips = dir / "rips", locked = rips + sep + "a" + sep + "b" + sep + "c";
  fs::create_directories(locked);
  fs::create_directories(rips + sep + "x");
  const std::string track = " BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n";
  for (const std::string& folder : {rips, rips + sep + "x", locked}) {
    WriteBytes(folder + sep + "disc.bin", MakeIso(20));
    WriteBytes(folder + sep + "disc.cue", "FILE disc.bin" + track);
  }
  for (const auto& entry : fs::recursive_directory_iterator(rips)) {
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all);
  }
  fs::permissions(rips, fs::perms::all);
  fs::permissions(locked, fs::perms::none);
  const std::vector<std::string> args = {"-r", rips};
  ProcessResult run;
  if (geteuid() == 0) {
    std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                          BIN2ISO_EXE};
    as_nobody.insert(as_nobody.end(), args.begin(), args.end());
    run = RunProcess("/usr/bin/setpriv", as_nobody);
  } else {
    run = RunTool(args);
  }
  fs::permissions(locked, fs::perms::owner_all);
  if (run.err.find("setpriv: ") != std::string::npos) GTEST_SKIP() << run.err;
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.err, "warning: cannot read the folder " + locked +
                         ", which was skipped: Permission denied.\n");
  EXPECT_EQ(LinesStartingWith(run.out, "2 images"),
            std::vector<std::string>{"2 images: 2 converted, 0 with warnings, 0 failed"});
  EXPECT_TRUE(fs::exists(rips + sep + "disc.iso") &&
              fs::exists(rips + sep + "x" + sep + "disc.iso"));
}

// Past a file-size limit a write fails; the process is not killed for it.
TEST(CliTest, AFileSizeLimitEndsInAFailedWrite) {
  ScratchDir dir;
  WriteBytes(dir / "disc.bin", MakeIso(1024));  // 2 MiB
  WriteBytes(dir / "disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  rlimit unlimited, limited;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  limited = unlimited;
  limited.rlim_cur = 1048576;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  ProcessResult run = RunTool({dir / "disc.cue"});
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.err.rfind("error: cannot write " + (dir / "disc.iso") + ": ", 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(dir / "disc.iso.morvenko.part"));
  EXPECT_FALSE(fs::exists(dir / "disc.iso"));
}
#endif

#ifdef _WIN32
// The tool's path as Wine sees the build, on drive Z:.
std::string ToolPath() {
  std::string tool = "Z:" + std::string(BIN2ISO_EXE);
  for (char& c : tool) c = c == '/' ? '\\' : c;
  return tool;
}

// Whether the console of the process shows `text`. Attached for a look only,
// so that the process finds itself alone on its console when it checks.
bool ConsoleShows(DWORD process_id, const std::string& text) {
  if (!AttachConsole(process_id)) return false;
  HANDLE output =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO screen_size = {};
  std::string screen;
  if (GetConsoleScreenBufferInfo(output, &screen_size)) {
    screen.resize(static_cast<size_t>(screen_size.dwSize.X) * screen_size.dwSize.Y);
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output, &screen[0], static_cast<DWORD>(screen.size()), {0, 0},
                                &read);
    screen.resize(read);
  }
  CloseHandle(output);
  FreeConsole();
  return screen.find(text) != std::string::npos;
}

// Started as Morvenko starts it, in a console window of its own: after a
// failure the window stays until a key is pressed, after a success it goes.
TEST(CliTest, OwnConsoleWindowWaitsForAKeyAfterAFailureOrAWarning) {
  ScratchDir dir;
  WriteBytes(dir / "disc.bin", MakeIso(20));
  WriteBytes(dir / "disc.cue", "FILE disc.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  WriteBytes(dir / "warned.cue",
             "MCN 0724384960650\nFILE disc.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  const std::string tool = ToolPath();
  const struct {
    std::string arguments;
    bool waits;
    DWORD exit_code;
  } cases[] = {{dir / "disc.cue", false, 0}, {"-x", true, 1}, {dir / "warned.cue", true, 0}};
  for (const auto& c : cases) {
    const bool waits = c.waits;
    std::string command_line = tool + " " + c.arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE,
                               CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process));
    DWORD first_wait = WaitForSingleObject(process.hProcess, waits ? 2000 : 20000);
    BOOL key_sent = FALSE;
    UINT code_page = 0;  // the console's output code page while the tool waits
    if (first_wait == WAIT_TIMEOUT) FreeConsole();  // one console at a time
    // On a busy machine the tool may take a while to come to its prompt.
    for (int looks = 0; first_wait == WAIT_TIMEOUT && looks < 100; ++looks) {
      if (ConsoleShows(process.dwProcessId, "Press a key")) break;
      Sleep(200);
    }
    if (first_wait == WAIT_TIMEOUT && AttachConsole(process.dwProcessId)) {
      code_page = GetConsoleOutputCP();
      HANDLE input =
          CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      INPUT_RECORD key = {};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent.bKeyDown = TRUE;
      key.Event.KeyEvent.wRepeatCount = 1;
      key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
      key.Event.KeyEvent.uChar.AsciiChar = ' ';
      DWORD written = 0;
      // A key pressed before the tool empties the input buffer is lost, and
      // on a busy machine it may still be on its way there: press again each
      // second until it ends.
      for (int presses = 0; presses < 10; ++presses) {
        key_sent = WriteConsoleInputA(input, &key, 1, &written);
        if (!key_sent || WaitForSingleObject(process.hProcess, 1000) == WAIT_OBJECT_0) break;
      }
      CloseHandle(input);
      FreeConsole();
    }
    DWORD last_wait = WaitForSingleObject(process.hProcess, 10000);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    if (last_wait == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(first_wait, waits ? static_cast<DWORD>(WAIT_TIMEOUT) : WAIT_OBJECT_0) << c.arguments;
    EXPECT_EQ(key_sent, waits ? TRUE : FALSE) << c.arguments;
    EXPECT_EQ(code_page, waits ? static_cast<UINT>(CP_UTF8) : 0u);
    EXPECT_EQ(last_wait, WAIT_OBJECT_0) << c.arguments;
    EXPECT_EQ(code, c.exit_code) << c.arguments;
  }
}

// The console of Windows leaves * and ? to the program: bin2ISO expands them.
TEST(CliTest, ExpandsWildcardsItself) {
  ScratchDir dir;
  for (const char* name : {"one", "two"}) {
    WriteBytes(
        dir / (std::string(name) + ".cue"),
        "FILE " + std::string(name) + ".bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
    WriteBytes(dir / (std::string(name) + ".bin"), MakeIso(20));
  }
  ProcessResult run = RunTool({dir / "*.cue"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Each is named as the pattern gave it.
  EXPECT_EQ(LinesStartingWith(run.out, "["),
            (std::vector<std::string>{"[1/2] " + dir / "one.cue", "[2/2] " + dir / "two.cue"}));
  EXPECT_TRUE(fs::exists(dir / "one.iso") && fs::exists(dir / "two.iso"));
}

// Started from a shell, bin2ISO shares its console: it leaves the console's
// code page as it found it.
TEST(CliTest, LeavesTheConsolesCodePageAsItFoundIt) {
  ScratchDir dir;
  WriteBytes(dir / "ディスク.bin", MakeIso(20));
  WriteBytes(dir / "ディスク.cue",
             "FILE ディスク.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
  std::string command_line = ToolPath() + " " + QuoteArgument(dir / "ディスク.cue");
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  ASSERT_TRUE(SetConsoleOutputCP(850));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(GetConsoleOutputCP(), 850u);
  FreeConsole();
  EXPECT_TRUE(ReadBytes(dir / "ディスク.iso") == MakeIso(20));
}

// The test process lets Ctrl+C pass, which it sends to all on its console.
BOOL WINAPI LetCtrlCPass(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

// Ctrl+C stops a run where it can clean up: the .part goes, one line says
// what was left undone, the exit code is 130, and the console's code page
// is as it was. Wine delivers Ctrl+C to every process of a console, but
// fails to send Ctrl+Break to a process group, and ends the processes of a
// console window that closes without the close event: those two are not
// tested here.
TEST(CliTest, CtrlCEndsTheRunWithoutItsUnfinishedOutput) {
  ScratchDir dir;
  WriteABigImage(dir / "", "big");
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  ASSERT_TRUE(SetConsoleOutputCP(850));
  ASSERT_TRUE(SetConsoleCtrlHandler(LetCtrlCPass, TRUE));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  auto open = [&](const char* name, DWORD access, DWORD disposition) {
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = open("run-out.txt", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = open("run-err.txt", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::string command_line = ToolPath() + " " + QuoteArgument(dir / "big.cue");
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  const bool writing = started && HoldsBytesSoon(dir / "big.iso.morvenko.part");
  const BOOL sent = started && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  DWORD wait = WAIT_FAILED, code = 99;
  if (started) {
    wait = WaitForSingleObject(process.hProcess, 20000);
    if (wait == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 5000);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (HANDLE handle : {in, out, err}) CloseHandle(handle);
  const UINT code_page = GetConsoleOutputCP();
  SetConsoleCtrlHandler(LetCtrlCPass, FALSE);
  FreeConsole();
  std::string said = ReadBytes("run-out.txt");
  std::erase(said, '\r');
  ASSERT_TRUE(started);
  ASSERT_TRUE(writing) << "the run ended before Ctrl+C: " << said;
  EXPECT_TRUE(sent);
  EXPECT_EQ(wait, WAIT_OBJECT_0);
  EXPECT_EQ(code, 130u);
  EXPECT_EQ(LinesStartingWith(said, "interrupted"),
            std::vector<std::string>{"interrupted: " + (dir / "big.iso") + " was not written"});
  EXPECT_EQ(Listing(dir / ""), (std::vector<std::string>{"big.bin", "big.cue"}));
  EXPECT_EQ(code_page, 850u);
}
#endif

}  // namespace
