// Whole discs with file systems made by a real mastering tool
// (tests/disc/make_trees.sh), as images of every kind, converted by bin2ISO
// and by the window's NRG extraction. The ISOs are left in out/ for
// bsdtar_check.sh, which opens them with a real reader; here their bytes,
// names and warnings are checked.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/path.h"
#include "convert/recording_reporter.h"
#include "convert/tool_report.h"
#include "convert/window_conversion.h"
#include "disc/alcohol_fixture.h"
#include "disc/byte_order.h"
#include "disc/clonecd_fixture.h"
#include "disc/cue_fixture.h"
#include "disc/discjuggler_fixture.h"
#include "disc/nrg_fixture.h"

namespace {

// Where make_trees.sh left its trees, in this platform's form.
std::string Trees() {
  const char* trees = std::getenv("MORVENKO_TREES");
  return trees == nullptr ? "" : trees;
}

std::string Tree(const std::string& name) { return ReadBytes(Trees() + kPathSeparator + name); }

// A fresh folder under out/ that stays for bsdtar_check.sh.
std::string OutFolder(const std::string& name) {
  const fs::path folder = fs::absolute(fs::path("out") / name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string() + kPathSeparator;
}

FixtureTrack Data(Wrap wrap, const std::string& blocks, uint64_t pregap = 0) {
  return {wrap, blocks, pregap};
}
FixtureTrack Audio(uint64_t sectors, uint64_t seed) {
  return {Wrap::kAudio, AudioSectors(sectors, seed), 0};
}

// The blocks [from, to) of an ISO image.
std::string Blocks(const std::string& iso, uint64_t from, uint64_t to) {
  return iso.substr(from * 2048, (to - from) * 2048);
}

struct Shape {
  const char* name;
  FixtureDisc disc;
  const char* tree;                // what bsdtar must find in the ISO
  std::vector<std::string> names;  // the outputs, the ISO first
  std::string iso;                 // its bytes, when they are known in advance
  std::string warning;             // the last one about the ISO, after its name
  std::string status;              // the window's, at the end
};

std::vector<Shape> Shapes() {
  const std::string single = Tree("single.iso");
  const std::string extra = Tree("extra.iso");
  const std::string first = Tree("first.iso");
  const std::string second = Tree("second.iso");
  const uint64_t blocks = single.size() / 2048;
  // The last 40 blocks of data before genisoimage's 150 blocks of padding.
  const std::string cut = single.substr(0, (blocks - 190) * 2048);
  return {
      {"single",
       {{{Data(Wrap::kMode1Raw, single), Audio(300, 1)}}},
       "tree",
       {"disc-01.iso", "disc-02.wav"},
       single,
       "",
       "finished. 1 audio track left out."},
      // Audio of 600 and 1350 sectors, then the data session at 1950 + 11400.
      {"cd-extra",
       {{{Audio(600, 2), Audio(1350, 3)}, {Data(Wrap::kMode2Form1Raw, extra, 150)}}},
       "tree",
       {"disc-03.iso", "disc-01.wav", "disc-02.wav"},
       "",
       "",
       "finished. 2 audio tracks left out."},
      {"two-sessions",
       {{{Data(Wrap::kMode1Raw, first)}, {Data(Wrap::kMode1Raw, second, 150)}}},
       "merged",
       {"disc.iso"},
       "",
       "",
       "finished."},
      // A Video CD's file system in its first track points into the next.
      {"two-data-tracks",
       {{{Data(Wrap::kMode2Form1Raw, single.substr(0, 100 * 2048)),
          Data(Wrap::kMode2Form1Raw, single.substr(100 * 2048))}}},
       "tree",
       {"disc.iso"},
       single,
       "",
       "finished."},
      {"cut-short",
       {{{Data(Wrap::kMode1Raw, cut)}}},
       "",
       {"disc.iso"},
       cut,
       "1 of 21 files point outside the ISO",
       "finished. 1 of 21 files point outside the ISO."},
  };
}

enum class Kind { kNrg, kCue, kCloneCd, kAlcohol, kDiscJuggler };

const struct {
  Kind kind;
  const char* name;
} kKinds[] = {{Kind::kNrg, "nrg"},
              {Kind::kCue, "cue"},
              {Kind::kCloneCd, "ccd"},
              {Kind::kAlcohol, "mds"},
              {Kind::kDiscJuggler, "cdi"}};

// Writes the image of `disc` into `folder`; its descriptor's path.
std::string WriteImage(const FixtureDisc& disc, Kind kind, const std::string& folder) {
  switch (kind) {
    case Kind::kNrg:
      WriteBytes(folder + "disc.nrg", MakeNrg(disc).bytes);
      return folder + "disc.nrg";
    case Kind::kCue: {
      CueImage cue = MakeCue(disc, "disc");
      for (const auto& [name, bytes] : cue.bins) WriteBytes(folder + name, bytes);
      WriteBytes(folder + "disc.cue", cue.sheet);
      return folder + "disc.cue";
    }
    case Kind::kCloneCd: {
      CloneCdImage image = MakeCloneCd(disc);
      WriteBytes(folder + "disc.ccd", image.ccd);
      WriteBytes(folder + "disc.img", image.img);
      return folder + "disc.ccd";
    }
    case Kind::kAlcohol: {
      AlcoholImage image = MakeAlcohol(disc);
      WriteBytes(folder + "disc.mds", image.mds);
      WriteBytes(folder + "disc.mdf", image.mdf);
      return folder + "disc.mds";
    }
    case Kind::kDiscJuggler:
      WriteBytes(folder + "disc.cdi", MakeDiscJuggler(disc));
      return folder + "disc.cdi";
  }
  return "";
}

// El Torito: the boot record's catalog, whose default entry names where
// the boot image starts.
std::string BootImage(const std::string& iso) {
  for (uint64_t block = 16; block < 20; ++block) {
    const auto* descriptor = reinterpret_cast<const unsigned char*>(&iso[block * 2048]);
    if (descriptor[0] != 0) continue;
    const uint64_t catalog = LittleEndian(descriptor + 71, 4);
    if (catalog >= iso.size() / 2048) return "the catalog lies outside";
    const auto* entry = reinterpret_cast<const unsigned char*>(&iso[catalog * 2048 + 32]);
    const uint64_t image = LittleEndian(entry + 8, 4);
    return image < iso.size() / 2048 ? iso.substr(image * 2048, 8192) : "the image lies outside";
  }
  return "no boot record";
}

TEST(DiscShapesTest, EveryShapeOpensInEveryImageKind) {
  if (Trees().empty()) GTEST_SKIP() << "needs the trees of make_trees.sh (MORVENKO_TREES)";
  for (const Shape& shape : Shapes()) {
    for (const auto& [kind, kind_name] : kKinds) {
      SCOPED_TRACE(std::string(shape.name) + " as " + kind_name);
      const std::string folder = OutFolder(std::string(shape.name) + "-" + kind_name);
      const std::string image = WriteImage(shape.disc, kind, folder);
      RecordingReporter report;
      EXPECT_EQ(ConvertImage(image, "", report), kExitOk) << report.Said();

      std::vector<std::string> listed = Listing(folder);
      for (const std::string& name : shape.names) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
      }
      const std::string iso_path = folder + shape.names[0];
      const std::string iso = ReadBytes(iso_path);
      if (!shape.iso.empty()) {
        EXPECT_TRUE(iso == shape.iso) << "the ISO's bytes differ";
      }
      EXPECT_TRUE(report.errors.empty()) << report.Said();
      if (shape.warning.empty()) {
        EXPECT_TRUE(report.warnings.empty()) << report.Said();
      } else {
        ASSERT_FALSE(report.warnings.empty());
        const std::string& last = report.warnings.back();
        EXPECT_EQ(last.rfind(iso_path + ": ", 0), 0u) << last;
        EXPECT_NE(last.find(shape.warning), std::string::npos) << report.Said();
      }
      if (std::string(shape.tree) == "tree") {
        EXPECT_TRUE(BootImage(iso) == Tree("tree/boot/boot.img")) << "El Torito points astray";
      }

      if (*shape.tree != '\0') WriteBytes(folder + "expected-tree", shape.tree);

      if (kind == Kind::kNrg) {
        // The window writes the same ISO beside the image.
        struct : StatusSink {
          void ShowStatus(const std::string& text) override { last = text; }
          std::string last;
        } status_line;
        const std::string window = OutFolder(std::string(shape.name) + "-window");
        fs::copy_file(image, window + "disc.nrg");
        ASSERT_TRUE(ConvertNrgInWindow(window + "disc.nrg", status_line).succeeded)
            << status_line.last;
        EXPECT_TRUE(ReadBytes(window + "disc.iso") == iso) << "the window's ISO differs";
        EXPECT_EQ(status_line.last, shape.status);
        fs::remove(window + "disc.nrg");
      }
    }
  }
}

// The second session's view laid out as one session: its volume
// descriptors at block 16 with the ISO's size, no gap between the sessions,
// none of the first session's data that the second replaced.
TEST(DiscShapesTest, TwoSessionsMakeOneCompactIso) {
  if (Trees().empty()) GTEST_SKIP() << "needs the trees of make_trees.sh (MORVENKO_TREES)";
  const std::string first = Tree("first.iso"), second = Tree("second.iso");
  const std::string folder = OutFolder("two-sessions-bytes");
  WriteImage({{{Data(Wrap::kMode1Raw, first)}, {Data(Wrap::kMode1Raw, second)}}}, Kind::kNrg,
             folder);
  RecordingReporter report;
  ASSERT_EQ(ConvertImage(folder + "disc.nrg", "", report), kExitOk) << report.Said();
  const std::string iso = ReadBytes(folder + "disc.iso");
  ASSERT_GT(iso.size(), 17u * 2048);
  EXPECT_LT(iso.size(), first.size() + second.size());
  const uint64_t blocks = iso.size() / 2048;
  const auto* descriptor = reinterpret_cast<const unsigned char*>(&iso[16 * 2048]);
  EXPECT_TRUE(Blocks(iso, 16, 17).substr(0, 80) == Blocks(second, 16, 17).substr(0, 80));
  EXPECT_EQ(LittleEndian(descriptor + 80, 4), blocks);
  EXPECT_EQ(BigEndian(descriptor + 84, 4), blocks);
  EXPECT_EQ(iso.find("will be replaced"), std::string::npos);
  EXPECT_NE(iso.find("the new one"), std::string::npos);
}

}  // namespace
