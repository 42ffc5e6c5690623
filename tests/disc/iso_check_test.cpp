#include "disc/iso_check.h"

#include <string>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"

namespace {

TEST(IsoCheckTest, FindsTheFileSystemOfAWrittenIso) {
  std::string iso = MakeIso(40);
  MemorySource source(iso);
  using ::testing::PrintToString;
  EXPECT_EQ(PrintToString(CheckIsoImage(source, iso.size())), "{}");
  EXPECT_EQ(PrintToString(CheckIsoImage(source, iso.size() + 2048)),
            "{ \"its volume descriptor gives 81920 bytes, but the file has 83968\" }");

  std::string udf(40 * 2048, '\0');
  udf.replace(16 * 2048 + 1, 5, "BEA01");
  udf.replace(17 * 2048 + 1, 5, "NSR02");
  MemorySource udf_source(udf);
  EXPECT_EQ(PrintToString(CheckIsoImage(udf_source, udf.size())), "{}");

  std::string nothing = PatternBytes(40 * 2048);
  MemorySource nothing_source(nothing);
  EXPECT_EQ(PrintToString(CheckIsoImage(nothing_source, nothing.size())),
            "{ \"it holds neither an ISO 9660 nor a UDF file system, so it may not open\" }");
}

// A reader that reads forward meets a file's data only after the directory
// that names it; data before it is out of order, which bsdtar refuses.
TEST(IsoCheckTest, FilesBeforeTheirDirectoryAreOutOfOrder) {
  const struct {
    uint32_t extent;  // of a file that the root (block 18) names
    const char* warnings;
    const char* problems;  // for the status line
  } cases[] = {
      {30, "{}", "{}"},
      {8,
       "{ \"its directories and files lie out of the order in which readers that read forward "
       "take them: bsdtar and other tools built on libarchive refuse it or leave files out\" }",
       "{ \"directories out of order for bsdtar\" }"},
  };
  for (const auto& c : cases) {
    std::string iso = MakeIso(40);
    const std::string file = DirectoryRecord("FILE.;1", c.extent, 2048, false);
    iso.replace(18 * 2048 + 2 * 34, file.size(), file);
    MemorySource source(iso);
    using ::testing::PrintToString;
    EXPECT_EQ(PrintToString(CheckIsoImage(source, iso.size())), c.warnings) << c.extent;
    IsoTreeCount tree;
    ASSERT_TRUE(CheckIsoTrees(source, iso.size(), &tree));
    EXPECT_EQ(PrintToString(TreeProblems(tree)), c.problems) << c.extent;
  }
}

}  // namespace
