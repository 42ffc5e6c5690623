#include "platform/pending_file.h"

#include <string>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

bool WriteAll(PendingFile& file, const std::string& bytes) {
  return file.Write(bytes.data(), bytes.size());
}

TEST(PendingFileTest, RemovesWhatKilledRunsLeftButNotWhatARunningOneWrites) {
  ScratchDir dir;
  const std::string iso = dir / "disc.iso";
  WriteBytes(iso, "the earlier ISO");
  WriteBytes(dir / "disc.iso.2.part", std::string(1500, 'k'));  // a killed run's
  WriteBytes(dir / "disc.iso.7.part", std::string(500, 'k'));
  std::string reason;

  PendingFile running;
  ASSERT_EQ(running.Create(iso, &reason), PendingFile::Created::kYes) << reason;
  EXPECT_EQ(running.Leftovers(), "2 unfinished files (2000 bytes) that earlier runs left");
  ASSERT_TRUE(WriteAll(running, "still being written"));
  ASSERT_TRUE(fs::exists(dir / "disc.iso.part"));

  PendingFile second;
  ASSERT_EQ(second.Create(iso, &reason), PendingFile::Created::kYes) << reason;
  EXPECT_EQ(second.Leftovers(), "");
  ASSERT_TRUE(WriteAll(second, "the new ISO"));
  ASSERT_TRUE(second.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
  EXPECT_EQ(ReadBytes(iso), "the new ISO");
  EXPECT_TRUE(fs::exists(dir / "disc.iso.part")) << "the running conversion's .part was removed";
  EXPECT_FALSE(fs::exists(dir / "disc.iso.1.part"));
  EXPECT_FALSE(fs::exists(dir / "disc.iso.2.part"));
}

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
  EXPECT_FALSE(fs::exists(dir / "disc.iso.part"));
}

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
  EXPECT_FALSE(fs::exists(iso + ".part"));
}

// A final name that the system takes, but not with ".part" added: the .part
// gets a short name in the same folder.
TEST(PendingFileTest, ANameTooLongForItsPartGetsAShortPart) {
  ScratchDir dir;
  const std::string folder = dir / "";
#ifdef _WIN32
  const size_t longest_path = 259;  // MAX_PATH, less the terminator
  ASSERT_LT(folder.size() + 10, longest_path) << folder;
  const std::string name = std::string(longest_path - 1 - folder.size() - 4, 'n') + ".iso";
#else
  const std::string name = std::string(250, 'n') + ".iso";  // 254 bytes; NAME_MAX is 255
#endif
  const std::string iso = folder + name;
  PendingFile file;
  std::string reason;
  ASSERT_EQ(file.Create(iso, &reason), PendingFile::Created::kYes) << reason;
  ASSERT_TRUE(WriteAll(file, "long"));
  ASSERT_TRUE(file.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
  EXPECT_EQ(ReadBytes(iso), "long");
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().extension(), ".iso") << entry.path();
  }
}

#ifndef _WIN32
// A .part name that a link to nowhere holds is skipped, the link left alone.
TEST(PendingFileTest, ALinkToNowhereIsSkipped) {
  ScratchDir dir;
  fs::create_symlink(dir / "nowhere", dir / "disc.iso.part");
  PendingFile file;
  std::string reason;
  ASSERT_EQ(file.Create(dir / "disc.iso", &reason), PendingFile::Created::kYes) << reason;
  ASSERT_TRUE(WriteAll(file, "iso"));
  ASSERT_TRUE(file.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
  EXPECT_EQ(ReadBytes(dir / "disc.iso"), "iso");
  EXPECT_TRUE(fs::is_symlink(dir / "disc.iso.part"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}
#endif

}  // namespace
