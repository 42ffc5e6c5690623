// CHD images made by chdman (tests/disc/make_chds.py) converted as bin2ISO
// converts them: the ISO images and WAV files held byte for byte to the
// images chdman was given, the ISOs left under out/ for bsdtar_check.sh;
// the parent found beside a child or given; and images that cannot be
// converted refused in one sentence with nothing written.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/collection.h"
#include "convert/image_folders.h"
#include "convert/recording_reporter.h"
#include "convert/tool_report.h"
#include "platform/checksums.h"
#include "platform/file.h"
#include "support/scratch.h"

namespace {

// Where make_chds.py left its images, in this platform's form.
std::string Chds() {
  const char* chds = std::getenv("MORVENKO_CHDS");
  return chds == nullptr ? "" : chds;
}

std::string Fixture(const std::string& name) { return ReadBytes(Chds() + kPathSeparator + name); }

// A fresh folder under out/ holding a copy of `chds`, which stays for
// bsdtar_check.sh.
std::string OutFolder(const std::string& name, const std::vector<std::string>& chds) {
  const fs::path folder = fs::absolute(fs::path("out") / name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const std::string& chd : chds) {
    fs::copy_file(Chds() + kPathSeparator + chd, folder / chd);
  }
  return folder.string() + kPathSeparator;
}

// The user data of raw sectors [first, first + count) of a BIN: `at` bytes
// into each one (16 for Mode 1, 24 for Mode 2 Form 1).
std::string UserData(const std::string& bin, uint64_t first, uint64_t count, size_t at = 16) {
  std::string blocks;
  for (uint64_t s = first; s < first + count; ++s) blocks += bin.substr(s * 2352 + at, 2048);
  return blocks;
}

std::string Samples(const std::string& bin, uint64_t first, uint64_t count) {
  return bin.substr(first * 2352, count * 2352);
}

// A WAV file's samples: what follows its 44-byte header.
std::string WavSamples(const std::string& wav) { return wav.size() < 44 ? "" : wav.substr(44); }

struct Output {
  std::string name;
  std::string bytes;  // an ISO's, or a WAV file's samples
};

struct Converted {
  std::vector<std::string> chds;  // copied into the folder; the first is converted
  std::vector<Output> outputs;
  const char* tree;     // what bsdtar must find in the first output, or ""
  const char* warning;  // what a warning says, or nullptr for none
};

TEST(ChdConversionTest, ImagesConvertToWhatChdmanWasGiven) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::string disc_iso = Fixture("disc.iso"), dvd_iso = Fixture("dvd.iso");
  const uint64_t fs_sectors = disc_iso.size() / 2048;
  const std::string fs = Fixture("fs.bin"), cd = Fixture("cd.bin"), child = Fixture("child.bin");
  // cd.bin: 301 data sectors (text, no file system), 150 + 301 and 77 of
  // audio.
  const char* no_file_system = "holds neither an ISO 9660 nor a UDF file system";
  auto cd_outputs = [&](const std::string& base, const std::string& bin) {
    return std::vector<Output>{{base + "-01.iso", UserData(bin, 0, 301)},
                               {base + "-02.wav", Samples(bin, 451, 301)},
                               {base + "-03.wav", Samples(bin, 752, 77)}};
  };
  const Converted cases[] = {
      {{"fs.chd"},
       {{"fs-01.iso", disc_iso}, {"fs-02.wav", Samples(fs, fs_sectors + 150, 50)}},
       "tree-cd",
       nullptr},
      {{"fs2.chd"}, {{"fs2.iso", disc_iso}}, "tree-cd", nullptr},
      {{"iso.chd"}, {{"iso.iso", disc_iso}}, "tree-cd", nullptr},
      // The high-density area's file system, moved down to block 0; the
      // GDI's audio is little-endian, as a WAV file's.
      {{"gdfs.chd"},
       {{"gdfs-01.iso", ""}, {"gdfs-02.wav", Fixture("gdfs-2.raw")}},
       "tree-hd",
       nullptr},
      {{"dvd.chd"}, {{"dvd.iso", dvd_iso}}, "tree", nullptr},
      {{"dvd-zlib.chd"}, {{"dvd-zlib.iso", dvd_iso}}, "", nullptr},
      {{"dvd-lzma.chd"}, {{"dvd-lzma.iso", dvd_iso}}, "", nullptr},
      {{"dvd-huff.chd"}, {{"dvd-huff.iso", dvd_iso}}, "", nullptr},
      {{"dvd-flac.chd"}, {{"dvd-flac.iso", dvd_iso}}, "", nullptr},
      {{"dvd-none.chd"}, {{"dvd-none.iso", dvd_iso}}, "", nullptr},
      {{"dvd-bare.chd"}, {{"dvd-bare.iso", dvd_iso}}, "", nullptr},
      {{"cd-cdzl.chd"}, cd_outputs("cd-cdzl", cd), "", no_file_system},
      {{"cd-cdlz.chd"}, cd_outputs("cd-cdlz", cd), "", no_file_system},
      {{"cd-cdfl.chd"}, cd_outputs("cd-cdfl", cd), "", no_file_system},
      {{"cd-big.chd"}, cd_outputs("cd-big", cd), "", no_file_system},
      {{"child.chd", "cd.chd"}, cd_outputs("child", child), "", no_file_system},
      {{"child-none.chd", "cd.chd"}, cd_outputs("child-none", child), "", no_file_system},
  };
  for (const Converted& c : cases) {
    SCOPED_TRACE(c.chds[0]);
    const std::string folder = OutFolder(c.chds[0], c.chds);
    RecordingReporter report;
    ASSERT_EQ(ConvertImage(folder + c.chds[0], "", report), kExitOk) << report.Said();
    EXPECT_TRUE(report.errors.empty()) << report.Said();
    if (c.warning == nullptr) {
      EXPECT_TRUE(report.warnings.empty()) << report.Said();
    } else {
      ASSERT_FALSE(report.warnings.empty());
      EXPECT_NE(report.warnings[0].find(c.warning), std::string::npos) << report.Said();
    }
    for (const Output& output : c.outputs) {
      const std::string bytes = ReadBytes(folder + output.name);
      ASSERT_FALSE(bytes.empty()) << output.name << " is missing";
      if (output.bytes.empty()) continue;
      const bool wav =
          output.name.size() > 4 && output.name.substr(output.name.size() - 4) == ".wav";
      EXPECT_TRUE((wav ? WavSamples(bytes) : bytes) == output.bytes) << output.name << " differs";
    }
    if (*c.tree != '\0') WriteBytes(folder + "expected-tree", c.tree);
  }
}

std::string Sha1Hex(const std::string& bytes) {
  Checksums sums;
  Digests digests;
  std::string error;
  EXPECT_TRUE(sums.Start(&error)) << error;
  sums.Add(bytes.data(), bytes.size());
  EXPECT_TRUE(sums.Finish(&digests, &error)) << error;
  return digests.sha1;
}

std::string Sha1Bytes(const std::string& bytes) {
  const std::string hex = Sha1Hex(bytes);
  std::string digest;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return digest;
}

// --hash: a line for the CHD image, one for each track as a careful rip
// keeps it (raw sectors, the pregap of each but the first, audio least
// significant byte first, Mode 1 sectors stored without their check bytes
// made whole), then the outputs'. A DVD has no tracks of its own.
TEST(ChdConversionTest, HashLinesHoldTheTracksAsARipKeepsThem) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::string fs = Fixture("fs.bin"), disc_iso = Fixture("disc.iso");
  const size_t data = disc_iso.size() / 2048 * 2352;
  struct HashCase {
    const char* chd;
    std::vector<std::pair<std::string, std::string>> lines;  // name, bytes
  } cases[] = {
      {"fs.chd",
       {{"fs.chd", Fixture("fs.chd")},
        {"fs (Track 1).bin", fs.substr(0, data)},
        {"fs (Track 2).bin", fs.substr(data)},
        {"fs-01.iso", disc_iso},
        {"fs-02.wav", ""}}},
      {"iso.chd",
       {{"iso.chd", Fixture("iso.chd")}, {"iso.bin", fs.substr(0, data)}, {"iso.iso", disc_iso}}},
      {"gdfs.chd",
       {{"gdfs.chd", Fixture("gdfs.chd")},
        {"gdfs (Track 1).bin", Fixture("gdfs-1.bin")},
        {"gdfs (Track 2).bin", Fixture("gdfs-2.raw")},
        {"gdfs (Track 3).bin", Fixture("gdfs-3.bin")},
        {"gdfs-01.iso", ""},
        {"gdfs-02.wav", ""}}},
      {"dvd.chd", {{"dvd.chd", Fixture("dvd.chd")}, {"dvd.iso", Fixture("dvd.iso")}}},
  };
  for (const HashCase& c : cases) {
    SCOPED_TRACE(c.chd);
    ScratchDir dir;
    fs::copy_file(Chds() + kPathSeparator + c.chd, dir / c.chd);
    std::vector<ImageFile> lines;
    ConvertOptions options;
    options.hashes = &lines;
    RecordingReporter report;
    ASSERT_EQ(ConvertImage(dir / c.chd, "", report, options), kExitOk) << report.Said();
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].name, c.lines[i].first);
      if (!c.lines[i].second.empty()) {
        EXPECT_EQ(lines[i].digests.sha1, Sha1Hex(c.lines[i].second)) << lines[i].name;
      }
    }
  }
}

// --to cue: the track files of a CD CHD are the bytes of the tracks chdman
// was given, with nothing said of sub-channel data that none was stored.
TEST(ChdConversionTest, TrackFilesAreTheTracksChdmanWasGiven) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::string fs = Fixture("fs.bin");
  const size_t data = Fixture("disc.iso").size() / 2048 * 2352;
  const struct {
    const char* chd;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  } cases[] = {
      {"fs.chd", {{"fs (Track 1).bin", fs.substr(0, data)}, {"fs (Track 2).bin", fs.substr(data)}}},
      {"iso.chd", {{"iso.bin", fs.substr(0, data)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chd);
    ScratchDir dir;
    fs::copy_file(Chds() + kPathSeparator + c.chd, dir / c.chd);
    ConvertOptions options;
    options.rip = true;
    RecordingReporter report;
    ASSERT_EQ(ConvertImage(dir / c.chd, "", report, options), kExitOk) << report.Said();
    EXPECT_EQ(report.Said().find("warning"), std::string::npos) << report.Said();
    for (const auto& [name, bytes] : c.files) EXPECT_TRUE(ReadBytes(dir / name) == bytes) << name;
  }
}

// The SHA-1 that a CHD image's header gives it, as messages write it.
std::string Sha1Text(const std::string& chd, size_t at) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = at; i < at + 20; ++i) {
    text += kDigits[static_cast<unsigned char>(chd[i]) >> 4];
    text += kDigits[static_cast<unsigned char>(chd[i]) & 15];
  }
  return text;
}

// A child finds its parent beside it under any name, or where --parent
// says; the parent is known by its SHA-1 alone.
TEST(ChdConversionTest, AChildTakesItsParentByItsSha1) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::string expected = UserData(Fixture("child.bin"), 0, 301);
  struct ParentCase {
    const char* name;
    const char* beside;  // the parent's name beside the child, or nullptr
    bool given;          // the parent, in a folder of its own, given as --parent
  } cases[] = {{"renamed", "another name.chd", false}, {"given", nullptr, true}};
  for (const ParentCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    fs::create_directories(dir / "child");
    fs::copy_file(Chds() + kPathSeparator + "child.chd", dir / "child" + kPathSeparator + "c.chd");
    // A CHD image that is not the parent comes first by name.
    fs::copy_file(Chds() + kPathSeparator + "dvd.chd", dir / "child" + kPathSeparator + "a.chd");
    ConvertOptions options;
    if (c.beside != nullptr) {
      fs::copy_file(Chds() + kPathSeparator + "cd.chd", dir / "child" + kPathSeparator + c.beside);
    } else {
      fs::create_directories(dir / "parent");
      options.reading.parent = dir / "parent" + kPathSeparator + "p.chd";
      fs::copy_file(Chds() + kPathSeparator + "cd.chd", options.reading.parent);
    }
    RecordingReporter report;
    ASSERT_EQ(ConvertImage(dir / "child" + kPathSeparator + "c.chd", "", report, options), kExitOk)
        << report.Said();
    EXPECT_TRUE(ReadBytes(dir / "child" + kPathSeparator + "c-01.iso") == expected);
  }
}

// A folder's images include its CHD images, a parent among them, which is
// converted on its own as well as read for its child.
TEST(ChdConversionTest, AFolderOfChdImagesConvertsEachOne) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  ScratchDir dir;
  for (const char* chd : {"cd.chd", "child.chd", "dvd.chd", "hd.chd"}) {
    fs::copy_file(Chds() + kPathSeparator + chd, dir / chd);
  }
  SearchedFolders searched;
  std::vector<std::string> found;
  RecordingReporter report;
  ASSERT_EQ(ImagesInFolder(dir / "", false, &searched, &found, report), kExitOk) << report.Said();
  EXPECT_EQ(found, (std::vector<std::string>{dir / "cd.chd", dir / "child.chd", dir / "dvd.chd",
                                             dir / "hd.chd"}));
  std::vector<ImageToConvert> images;
  for (const std::string& path : found) images.push_back({path, "", path});
  EXPECT_EQ(ConvertImages(images, ImageChecks(), report), kExitBadInput);
  EXPECT_TRUE(ReadBytes(dir / "child-01.iso") == UserData(Fixture("child.bin"), 0, 301));
  EXPECT_TRUE(ReadBytes(dir / "cd-01.iso") == UserData(Fixture("cd.bin"), 0, 301));
  EXPECT_TRUE(ReadBytes(dir / "dvd.iso") == Fixture("dvd.iso"));
  ASSERT_EQ(report.errors.size(), 1u) << report.Said();
  EXPECT_NE(report.errors[0].find("hd.chd: it is a hard-disk image, not a disc"),
            std::string::npos);
}

// Images that cannot be converted: one sentence, exit 2, nothing written.
TEST(ChdConversionTest, WhatCannotBeConvertedIsRefusedWithNothingWritten) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::string parent_sha1 = Sha1Text(Fixture("cd.chd"), 84);
  const std::string dvd = Fixture("dvd-lzma.chd"), none = Fixture("dvd-none.chd");
  // The hunks lie between the header and the map, which is last.
  std::string damaged = dvd;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  // Data that its SHA-1 does not match, found only once it is all read:
  // the image's own SHA-1 made again from the changed one and the 'DVD '
  // entry (its tag, the SHA-1 of its one NUL).
  std::string unmatched = dvd;
  unmatched[64] = static_cast<char>(~unmatched[64]);
  unmatched.replace(84, 20,
                    Sha1Bytes(unmatched.substr(64, 20) + "DVD " + Sha1Bytes(std::string(1, '\0'))));
  struct Refusal {
    const char* name;
    std::string bytes;  // of the image, x.chd
    std::string said;   // in the error about the image
    bool given_parent;  // --parent names an image that is not the parent
  } cases[] = {
      {"hard disk", Fixture("hd.chd"), "it is a hard-disk image, not a disc", false},
      {"child alone", Fixture("child.chd"),
       "it needs its parent, the CHD image whose SHA-1 is " + parent_sha1, false},
      {"wrong parent given", Fixture("child.chd"),
       "it needs its parent, the CHD image whose SHA-1 is " + parent_sha1 + ", and neither", true},
      {"damaged hunk", damaged, "hunk ", false},
      {"data that is not its SHA-1's", unmatched, "its data does not match its SHA-1", false},
      {"cut short", dvd.substr(0, dvd.size() / 2), "cut short", false},
      {"uncompressed, cut short", none.substr(0, none.size() / 2), "cut short", false},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    fs::create_directories(dir / "image");
    const std::string image = dir / "image" + kPathSeparator + "x.chd";
    WriteBytes(image, c.bytes);
    ConvertOptions options;
    if (c.given_parent) {
      options.reading.parent = dir / "other.chd";
      fs::copy_file(Chds() + kPathSeparator + "iso.chd", options.reading.parent);
    }
    RecordingReporter report;
    EXPECT_EQ(ConvertImage(image, "", report, options), kExitBadInput);
    ASSERT_EQ(report.errors.size(), 1u) << report.Said();
    EXPECT_EQ(report.errors[0].rfind(image + ": ", 0), 0u) << report.errors[0];
    EXPECT_NE(report.errors[0].find(c.said), std::string::npos) << report.errors[0];
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "image")) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"x.chd"});
  }
}

}  // namespace
