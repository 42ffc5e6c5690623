/*
 * Tests PendingFile, which writes an output under a .part name in the final name's folder and, on
 * Commit, puts it in place of the final name. Create also looks in that folder for .part files
 * bearing the morvenko mark that earlier runs left, and reports them through Leftovers(). After
 * Commit, those files are gone, but a part that another live PendingFile is still writing stays.
 * Two tests run both alone and while a LeftoverSearch exists, so each rule is checked in both
 * modes.
 */
#include "platform/pending_file.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

bool WriteAll(PendingFile& file, const std::string& bytes) {
  return file.Write(bytes.data(), bytes.size());
}

// Alone, and in a run that looks at each folder once.
TEST(PendingFileTest, RemovesWhatKilledRunsLeftButNotWhatARunningOneWrites) {
  // The same steps run twice: first with no LeftoverSearch, then with one alive until `run` goes
  // out of scope at the end of the pass.
  for (const bool in_a_run : {false, true}) {
    SCOPED_TRACE(in_a_run ? "in a run" : "alone");
    ScratchDir dir;
    std::unique_ptr<LeftoverSearch> run;
    if (in_a_run) run = std::make_unique<LeftoverSearch>();
    const std::string iso = dir / "disc.iso";
    WriteBytes(iso, "the earlier ISO");
    // Two marked, numbered parts with no live writer: 1500 + 500 bytes give the 2000 in the report
    // below, and their count of 2 gives the plural wording.
    WriteBytes(dir / "disc.iso.morvenko.2.part", std::string(1500, 'k'));  // a killed run's
    WriteBytes(dir / "disc.iso.morvenko.7.part", std::string(500, 'k'));
    std::string reason;

    // `running` is neither committed nor destroyed before the checks below, so its
    // disc.iso.morvenko.part stands for a conversion still under way.
    PendingFile running;
    ASSERT_EQ(running.Create(iso, &reason), PendingFile::Created::kYes) << reason;
    EXPECT_EQ(running.Leftovers(), "2 unfinished files (2000 bytes) that earlier runs left");
    ASSERT_TRUE(WriteAll(running, "still being written"));
    ASSERT_TRUE(fs::exists(dir / "disc.iso.morvenko.part"));

    // A second output to the same final name while the plain .part name is held by `running`; its
    // Create reports no leftovers.
    PendingFile second;
    ASSERT_EQ(second.Create(iso, &reason), PendingFile::Created::kYes) << reason;
    EXPECT_EQ(second.Leftovers(), "");
    ASSERT_TRUE(WriteAll(second, "the new ISO"));
    ASSERT_TRUE(second.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
    EXPECT_EQ(ReadBytes(iso), "the new ISO");
    EXPECT_TRUE(fs::exists(dir / "disc.iso.morvenko.part"))
        << "the running conversion's .part was removed";
    // After Commit, neither the numbered part named .1 nor the killed run's .2 may remain.
    EXPECT_FALSE(fs::exists(dir / "disc.iso.morvenko.1.part"));
    EXPECT_FALSE(fs::exists(dir / "disc.iso.morvenko.2.part"));
  }
}

// Only files with our mark in their name are taken for leftovers: a
// browser's unfinished download of disc.iso, another output's .part or a
// name that merely looks like ours stays.
TEST(PendingFileTest, LeavesWhatOtherProgramsNamedAlone) {
  for (const bool in_a_run : {false, true}) {
    SCOPED_TRACE(in_a_run ? "in a run" : "alone");
    ScratchDir dir;
    std::unique_ptr<LeftoverSearch> run;
    if (in_a_run) run = std::make_unique<LeftoverSearch>();
    // Each name is paired with whether Commit must remove it. The mark must follow the full final
    // name exactly. An optional number must have no leading zero, and nothing may follow .part. A
    // name differing only in case counts only where kNamesIgnoreCase is true.
    const struct {
      const char* name;
      bool removed;
    } files[] = {
        {"disc.iso.morvenko.part", true},
        {"disc.iso.morvenko.12.part", true},
        {"disc.iso.part", false},  // a browser's
        {"disc.iso.1.part", false},
        {"disc.iso.morvenko.012.part", false},
        {"disc.iso.morvenko.part.txt", false},
        {"disc.iso.morvenkoo.part", false},
        {"other.iso.morvenko.part", false},
        {"DISC.ISO.morvenko.3.part", kNamesIgnoreCase},  // the same output where case is ignored
    };
    for (const auto& file : files) WriteBytes(dir / file.name, "earlier bytes");
    // A directory carrying a leftover's name must stay, as checked after Commit.
    fs::create_directories(dir / "disc.iso.morvenko.1.part");  // a folder is no leftover
    PendingFile out;
    std::string reason;
    ASSERT_EQ(out.Create(dir / "disc.iso", &reason), PendingFile::Created::kYes) << reason;
    ASSERT_TRUE(WriteAll(out, "iso"));
    ASSERT_TRUE(out.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
    for (const auto& file : files)
      EXPECT_EQ(fs::exists(dir / file.name), !file.removed) << file.name;
    EXPECT_TRUE(fs::is_directory(dir / "disc.iso.morvenko.1.part"));
    EXPECT_EQ(ReadBytes(dir / "disc.iso"), "iso");
  }
}

// A PendingFile destroyed without Commit removes its .part and leaves the existing final file
// untouched, so only disc.iso remains.
TEST(PendingFileTest, ADiscardedFileLeavesNothingAndTheFinalNameAsItWas) {
  ScratchDir dir;
  WriteBytes(dir / "disc.iso", "the earlier ISO");
  std::string reason;
  {
    PendingFile file;
    ASSERT_EQ(file.Create(dir / "disc.iso", &reason), PendingFile::Created::kYes) << reason;
    ASSERT_TRUE(WriteAll(file, "half"));
  }
  EXPECT_EQ(ReadBytes(dir / "disc.iso"), "the earlier ISO");
  EXPECT_EQ(Listing(dir / ""), std::vector<std::string>{"disc.iso"});
}

// When the final file has no write permission, Create answers kReadOnly and makes no .part, and
// neither the file's bytes nor its permissions change.
TEST(PendingFileTest, AReadOnlyFileIsLeftAsItIs) {
  ScratchDir dir;
  const std::string iso = dir / "r.iso";
  WriteBytes(iso, "keep me");
  fs::permissions(iso, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  PendingFile file;
  std::string reason;
  EXPECT_EQ(file.Create(iso, &reason), PendingFile::Created::kReadOnly);
  EXPECT_EQ(ReadBytes(iso), "keep me");
  EXPECT_EQ(fs::status(iso).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(Listing(dir / ""), std::vector<std::string>{"r.iso"});
}

// A final name that the system takes, but not with ".morvenko.part" added:
// the .part gets a short name in the same folder, which is also found for a
// leftover and never taken from a running conversion.
TEST(PendingFileTest, ANameTooLongForItsPartGetsAShortPart) {
  ScratchDir dir;
  const std::string folder = dir / "";
#ifdef _WIN32
  const size_t longest_path = 259;  // MAX_PATH, less the terminator
  ASSERT_LT(folder.size() + 10, longest_path) << folder;
  // With the 4 characters of .iso the full path is 258 characters, one under 259, and adding the
  // 14 characters of .morvenko.part would pass the limit; the ASSERT keeps the count of n's
  // positive.
  const std::string name = std::string(longest_path - 1 - folder.size() - 4, 'n') + ".iso";
#else
  // A 254-byte name is valid, but 254 + 14 bytes for .morvenko.part exceed NAME_MAX.
  const std::string name = std::string(250, 'n') + ".iso";  // 254 bytes; NAME_MAX is 255
#endif
  const std::string iso = folder + name;
  std::string reason, short_part;
  {
    PendingFile killed;
    // Created and then discarded at the block's end; while it lives, the folder's only entry is
    // its short part, whose name is recorded.
    ASSERT_EQ(killed.Create(iso, &reason), PendingFile::Created::kYes) << reason;
    const std::vector<std::string> names = Listing(folder);
    ASSERT_EQ(names.size(), 1u);
    short_part = names[0];
    EXPECT_EQ(short_part.rfind("morvenko-", 0), 0u) << short_part;
  }
  // Recreating that name after the discard makes a leftover of 22 bytes, the string's length,
  // reported in the singular below.
  WriteBytes(folder + short_part, "what a killed run left");
  PendingFile running;
  ASSERT_EQ(running.Create(iso, &reason), PendingFile::Created::kYes) << reason;
  EXPECT_EQ(running.Leftovers(), "1 unfinished file (22 bytes) that an earlier run left");
  PendingFile file;
  ASSERT_EQ(file.Create(iso, &reason), PendingFile::Created::kYes) << reason;
  EXPECT_EQ(file.Leftovers(), "");
  ASSERT_TRUE(WriteAll(file, "long"));
  ASSERT_TRUE(file.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
  EXPECT_EQ(ReadBytes(iso), "long");
  // Only the short part still held by `running` and the committed final name remain; `file`'s own
  // part did not stay beside them.
  EXPECT_EQ(Listing(folder), (std::vector<std::string>{short_part, name}));
}

#ifndef _WIN32
// A .part name that a link to nowhere holds is skipped, the link left alone.
TEST(PendingFileTest, ALinkToNowhereIsSkipped) {
  ScratchDir dir;
  // The symlink holds the plain .part name and points at a path that does not exist; Create must
  // neither remove the link nor write through it, which would create `nowhere`.
  fs::create_symlink(dir / "nowhere", dir / "disc.iso.morvenko.part");
  PendingFile file;
  std::string reason;
  ASSERT_EQ(file.Create(dir / "disc.iso", &reason), PendingFile::Created::kYes) << reason;
  ASSERT_TRUE(WriteAll(file, "iso"));
  ASSERT_TRUE(file.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
  EXPECT_EQ(ReadBytes(dir / "disc.iso"), "iso");
  EXPECT_TRUE(fs::is_symlink(dir / "disc.iso.morvenko.part"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}
#endif

}  // namespace
