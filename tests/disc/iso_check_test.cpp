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

}  // namespace
